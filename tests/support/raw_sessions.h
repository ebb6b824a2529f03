#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct sqlite3;

namespace tindrel::testing {

// Writes rows the program itself never writes (not completed, damaged texts) straight into a database.
void insert_raw_session(std::filesystem::path const& database, std::string const& started_at,
    std::string const& focus_date, int64_t duration_seconds, int64_t completed);

// The schema as SQLite keeps it: every CREATE statement of the file, in creation order.
std::string stored_schema(std::filesystem::path const& database);

// Another connection holding a write transaction on the database, as another process would, until released.
class DatabaseWriteLock final {
public:
    explicit DatabaseWriteLock(std::filesystem::path const& database);
    ~DatabaseWriteLock();
    DatabaseWriteLock(DatabaseWriteLock const&) = delete;
    DatabaseWriteLock& operator=(DatabaseWriteLock const&) = delete;
    void release();

private:
    ::sqlite3* m_db { nullptr };
};

} // namespace tindrel::testing
