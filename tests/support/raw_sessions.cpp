/*
 * Opens its own SQLite connections to a database file, past the program's data layer, to plant
 * rows, read the schema or hold a lock. The two functions open a connection for one statement and
 * close it on the way out; the lock class keeps its connection until release() or its destructor.
 * None of them creates a missing database, as the open flags lack SQLITE_OPEN_CREATE.
 */
#include "support/raw_sessions.h"

#include <sqlite3.h>

#include <stdexcept>

namespace tindrel::testing {

namespace {

    struct RawDatabase {
        explicit RawDatabase(std::filesystem::path const& path)
        {
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db));
        }
        ~RawDatabase() { sqlite3_close(db); }
        sqlite3* db { nullptr };
    };

} // namespace

void insert_raw_session(std::filesystem::path const& database, std::string const& started_at,
    std::string const& focus_date, int64_t duration_seconds, int64_t completed)
{
    RawDatabase raw(database);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw.db,
        "INSERT INTO sessions (started_at, ended_at, focus_date, duration_seconds, completed) "
        "VALUES (?1, ?1, ?2, ?3, ?4)",
        -1, &statement, nullptr);
    // The start also serves as ended_at, since ?1 appears twice in the statement.
    sqlite3_bind_text(statement, 1, started_at.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, focus_date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 3, duration_seconds);
    sqlite3_bind_int64(statement, 4, completed);
    int rc = sqlite3_step(statement);
    // Finalized before the throw, because sqlite3_close refuses a connection that still has a
    // statement.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(raw.db));
}

std::string stored_schema(std::filesystem::path const& database)
{
    RawDatabase raw(database);
    sqlite3_stmt* statement = nullptr;
    // Automatic indexes have no SQL text; the filter leaves them out, as a null would otherwise
    // reach the string.
    sqlite3_prepare_v2(
        raw.db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid", -1, &statement, nullptr);
    std::string schema;
    while (sqlite3_step(statement) == SQLITE_ROW)
        schema += reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)) + std::string(";\n");
    sqlite3_finalize(statement);
    return schema;
}

DatabaseWriteLock::DatabaseWriteLock(std::filesystem::path const& database)
{
    if (sqlite3_open_v2(database.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    // EXCLUSIVE takes the lock here and not at a first write, so the database is blocked once the
    // constructor returns.
    if (sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
}

DatabaseWriteLock::~DatabaseWriteLock() { release(); }

void DatabaseWriteLock::release()
{
    // Lets a second release do nothing, including the one from the destructor.
    if (!m_db)
        return;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
}

} // namespace tindrel::testing
