// The activity page's four focus summaries, asked together as the page does, and one stored session,
// on databases of 5 years with 12 sessions a day (~22,000 rows) and of 100,000 rows.
#include "data/commands.h"
#include "data/repository.h"
#include "data/time_text.h"
#include "timer/commands.h"
#include "window/update/update_request_state.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tindrel;
using namespace std::chrono;
using namespace date::literals;

// Only the path service is used by the store; everything else is out of reach here.
class BenchApp final : public AppHandle {
public:
    // The directory passed in is the store's whole world: each database gets its own BenchApp, and
    // the directory is what tells them apart.
    explicit BenchApp(fs::path data_dir)
        : m_data_dir(std::move(data_dir))
    {
    }
    Result<void> emit_all(std::string_view, Json const&) override { return {}; }
    Result<void> emit_to(std::string_view, std::string_view, Json const&) override { return {}; }
    Result<void> emit_all_latest(std::string_view, Json const&) override { return {}; }
    Result<void> post(std::function<void()>) override { return Err("no event loop"); }
    Result<void> post_after(std::chrono::nanoseconds, std::function<void()>) override { return Err("no event loop"); }
    bool is_main_thread() const override { return true; }
    timer::TimerState& timer_state() override { return m_timer_state; }
    window::update::UpdateRequestState& update_request_state() override { return m_update_state; }
    Result<fs::path> app_data_dir() override { return m_data_dir; }
    // A sibling of the data directory, so both lie under the one root that is removed at exit.
    Result<fs::path> app_config_dir() override { return m_data_dir.parent_path() / "config"; }
    std::shared_ptr<Window> window(std::string_view) override { return nullptr; }
    Result<std::shared_ptr<Window>> create_window(WindowConfig const&) override { return Err("no windows"); }
    std::shared_ptr<Tray> tray(std::string_view) override { return nullptr; }
    Result<std::optional<Monitor>> monitor_from_point(double, double) override { return std::nullopt; }
    Result<std::optional<Monitor>> primary_monitor() override { return std::nullopt; }
    Result<void> register_launch_at_login() override { return {}; }
    Result<void> set_accessory_policy() override { return {}; }
    // The return type is a reference, so there is no empty value to hand back as the window and
    // tray lookups do.
    NativeDesktop& native_desktop() override { throw std::logic_error("no desktop in benchmarks"); }
    void exit(int) override { }

private:
    fs::path m_data_dir;
    timer::TimerState m_timer_state;
    window::update::UpdateRequestState m_update_state;
};

constexpr date::sys_days LAST_DAY = 2024_y / 6 / 30;
// 1,826 days counted with both ends, so the first one is 2019-07-02 when the last is 2024-06-30.
constexpr int DAYS = 5 * 365 + 1;

// A finished insert step answers SQLITE_DONE while the other calls answer SQLITE_OK, so both count
// as success.
void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A database with `rows` completed sessions spread evenly over the 5 years up to LAST_DAY, starting between
// 06:00 and 23:00 at +02:00, written in one transaction.
std::shared_ptr<BenchApp> database_with(int rows)
{
    // The databases live for the whole run and are removed at exit.
    static struct Built {
        std::map<int, std::shared_ptr<BenchApp>> apps;
        std::vector<fs::path> roots;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        ~Built()
        {
            std::error_code ignored;
            for (auto const& root : roots)
                fs::remove_all(root, ignored);
        }
    } built_databases;
    auto& built = built_databases.apps;
    // Benchmarks that ask for the same row count share one database, so only the first of them
    // pays for building it.
    if (auto found = built.find(rows); found != built.end())
        return found->second;

    // The process id keeps simultaneous runs apart, and the row count keeps the databases of one
    // run apart.
    auto root
        = fs::temp_directory_path() / ("tindrel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rows));
    // A leftover directory under the same name would add its old rows to the new ones.
    fs::remove_all(root);
    built_databases.roots.push_back(root);
    auto app = std::make_shared<BenchApp>(root / "com.tindrel.desktop");
    // The root has just been emptied, so the sessions table that the insert below needs can only
    // come from this call. It must stay ahead of the raw connection.
    if (auto opened = data::open_database(*app); !opened)
        throw std::runtime_error(opened.error());

    sqlite3* db = nullptr;
    check(sqlite3_open(data::database_path(*app)->c_str(), &db), db);
    // Without an explicit transaction SQLite would commit each insert on its own, which is far
    // slower for 100,000 rows.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
              "INSERT INTO sessions (started_at, ended_at, focus_date, duration_seconds, completed) "
              "VALUES (?1, ?2, ?3, 1500, 1)",
              -1, &insert, nullptr),
        db);
    auto first_day = LAST_DAY - date::days { DAYS - 1 };
    for (int i = 0; i < rows; ++i) {
        // Integer division spreads the rows in order: with 21,912 rows, i = 0 to 11 fall on the
        // first day, i = 12 on the second, and i = 21,911 gives 1,825, which is LAST_DAY.
        auto day = first_day + date::days { static_cast<int64_t>(i) * DAYS / rows };
        // The start is in UTC, so hours 4 to 21 become 6 to 23 at +02:00. For i = 17 it is 21:59
        // UTC, or 23:59 local time.
        auto start = day + hours { 4 + i % 18 } + minutes { (i * 7) % 60 };
        auto started_at = data::format_rfc3339(start, minutes { 120 });
        auto ended_at = data::format_rfc3339(start + seconds { 1500 }, minutes { 120 });
        // The date is the local day on which the session starts, so the two hours must match the
        // 120-minute offset above. A session begun at 23:59 still counts for that day although it
        // ends at 00:24 on the next.
        auto focus_date = data::format_calendar_date(date::floor<date::days>(start + hours { 2 }));
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(insert, 1, started_at.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, ended_at.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, focus_date.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db);
        // A stepped statement must be reset before new values can be bound to it in the next
        // round.
        sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    // Entered only after the commit, so a build that throws never leaves a half-filled database in
    // the map.
    built[rows] = app;
    return app;
}

int rows_for(benchmark::State const& state) { return static_cast<int>(state.range(0)); }

// The range the activity page asks for: 53 weeks ending today.
std::string const TODAY = data::format_calendar_date(LAST_DAY);
// Both ends count, so going back 370 days gives 371 days, or 53 weeks.
std::string const RANGE_START = data::format_calendar_date(LAST_DAY - date::days { 370 });

// Throws on an error, so that a query that fails early is not timed as a fast one.
template <typename R> void require(R const& result)
{
    if (!result)
        throw std::runtime_error(result.error());
}

// The four queries run one after another in each iteration, so the time is their sum; the
// benchmarks below time them singly. The database is fetched before the loop, which keeps building
// it out of the measurement.
void BM_ActivityPageSummaries(benchmark::State& state)
{
    auto app = database_with(rows_for(state));
    for (auto _ : state) {
        auto days = data::focus_heatmap(*app, RANGE_START, TODAY);
        auto hours = data::focus_hourly_summary(*app, RANGE_START, TODAY);
        auto streak = data::focus_streak(*app, TODAY);
        auto statistics = data::focus_statistics(*app, TODAY);
        require(days);
        require(hours);
        require(streak);
        require(statistics);
        benchmark::DoNotOptimize(statistics);
    }
}

void BM_Heatmap(benchmark::State& state)
{
    auto app = database_with(rows_for(state));
    for (auto _ : state)
        require(data::focus_heatmap(*app, RANGE_START, TODAY));
}

void BM_HourlySummary(benchmark::State& state)
{
    auto app = database_with(rows_for(state));
    for (auto _ : state)
        require(data::focus_hourly_summary(*app, RANGE_START, TODAY));
}

void BM_Streak(benchmark::State& state)
{
    auto app = database_with(rows_for(state));
    for (auto _ : state)
        require(data::focus_streak(*app, TODAY));
}

void BM_Statistics(benchmark::State& state)
{
    auto app = database_with(rows_for(state));
    for (auto _ : state)
        require(data::focus_statistics(*app, TODAY));
}

// One finished focus phase stored as the timer worker stores it: open, insert, read back, close.
void BM_RecordFocusSession(benchmark::State& state)
{
    auto app = database_with(rows_for(state));
    // The same session is stored in every iteration, so the table grows while this runs. Its 1500
    // seconds match the 25 minutes between the two times.
    data::NewFocusSession session { "2024-06-30T21:00:00+02:00", "2024-06-30T21:25:00+02:00", 1500 };
    for (auto _ : state)
        require(data::record_focus_session(*app, session));
}

void configure(benchmark::internal::Benchmark* benchmark)
{
    // The first argument is 12 * 1,826 = 21,912 rows; rows_for reads it back as range(0). Only the
    // aggregates of the ten repetitions are printed.
    benchmark->Arg(12 * DAYS)->Arg(100'000)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ActivityPageSummaries)->Apply(configure);
BENCHMARK(BM_Heatmap)->Apply(configure);
BENCHMARK(BM_HourlySummary)->Apply(configure);
BENCHMARK(BM_Streak)->Apply(configure);
BENCHMARK(BM_Statistics)->Apply(configure);
// This one writes to the databases that the others read. Being registered last, it adds its rows
// after they have been measured in the default order.
BENCHMARK(BM_RecordFocusSession)->Apply(configure);

} // namespace
