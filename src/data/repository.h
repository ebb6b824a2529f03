#pragma once

#include "data/new_focus_session.h"
#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace tindrel::data {

inline constexpr std::string_view DATABASE_FILE_NAME = "tindrel.sqlite3";
inline constexpr std::string_view LEGACY_DATA_DIR_NAME = "com.quillory.desktop";
inline constexpr std::string_view LEGACY_DATABASE_FILE_NAME = "quillory.sqlite3";

// A stored row as read back after insertion.
struct FocusSession {
    int64_t id { 0 };
    std::string started_at;
    std::string ended_at;
    std::string focus_date;
    uint32_t duration_seconds { 0 };
    bool completed { false };

    bool operator==(FocusSession const&) const = default;
};

struct DailySummary {
    std::string date;
    uint32_t focus_seconds { 0 };
    uint32_t session_count { 0 };

    bool operator==(DailySummary const&) const = default;
};

struct HeatmapDay {
    std::string date;
    uint32_t focus_seconds { 0 };
    uint32_t session_count { 0 };

    bool operator==(HeatmapDay const&) const = default;
};

struct HourlySummary {
    uint32_t hour { 0 };
    uint32_t focus_seconds { 0 };
    uint32_t session_count { 0 };

    bool operator==(HourlySummary const&) const = default;
};

struct StreakSummary {
    uint32_t current_streak_days { 0 };
    uint32_t longest_streak_days { 0 };

    bool operator==(StreakSummary const&) const = default;
};

struct FocusStatistics {
    uint32_t total_focus_seconds { 0 };
    uint32_t today_focus_seconds { 0 };
    uint32_t today_sessions { 0 };
    uint32_t total_sessions { 0 };
    uint32_t current_streak_days { 0 };
    uint32_t longest_streak_days { 0 };

    bool operator==(FocusStatistics const&) const = default;
};

Json to_json(FocusSession const& session);
Json to_json(DailySummary const& summary);
Json to_json(HeatmapDay const& day);
Json to_json(HourlySummary const& hour);
Json to_json(StreakSummary const& streak);
Json to_json(FocusStatistics const& statistics);

// A list of records as a JSON array of their objects.
template <typename Record> Json to_json(std::vector<Record> const& records)
{
    Json json = Json::array();
    for (auto const& record : records)
        json.push_back(to_json(record));
    return json;
}

// One open connection to the sessions database, closed when it goes away. Every operation opens its own
// and keeps it on one thread; concurrent writers are ordered by the file locks and the busy timeout.
class Connection final {
public:
    // Opens (creating when missing) and applies the schema.
    static Result<Connection> open(std::filesystem::path const& path);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;
    ~Connection();

    sqlite3* handle() const { return m_db; }

private:
    explicit Connection(sqlite3* db)
        : m_db(db)
    {
    }

    sqlite3* m_db { nullptr };
};

// The database file in the application data directory; copies the older product's file there once.
Result<std::filesystem::path> database_path(AppHandle& app);

// The opening sequence every operation runs: locate, create the directory, open, apply the schema.
Result<Connection> open_database(AppHandle& app);

Result<FocusSession> insert_completed_session(Connection& connection, NewFocusSession const& session);

// Whether a row with the session's start, end and duration is stored already.
Result<bool> session_is_stored(Connection& connection, NewFocusSession const& session);

Result<DailySummary> daily_summary(Connection& connection, std::string const& date);
Result<std::vector<HourlySummary>> hourly_summary(
    Connection& connection, std::string const& start_date, std::string const& end_date);
Result<StreakSummary> streak_summary(Connection& connection, std::string const& today);
Result<FocusStatistics> focus_statistics(Connection& connection, std::string const& today);
// The longest heatmap range: a leap year, well beyond the 84 days the activity window shows.
inline constexpr long HEATMAP_MAX_DAYS = 366;

Result<std::vector<HeatmapDay>> heatmap(
    Connection& connection, std::string const& start_date, std::string const& end_date);

} // namespace tindrel::data
