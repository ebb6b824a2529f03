/*
 * Stores finished focus sessions in an SQLite file and computes daily, hourly, streak, total and
 * heatmap figures from it. Opening runs in a fixed order: resolve the path, bring over an older
 * database if nothing is at the new path, create the directory, open the file, then apply the
 * schema. The queries borrow the caller's Connection, run SQL through Statement and hand failures
 * back as error texts in a Result. Calendar days come from the date part of a session's start
 * text, and the summaries group by that stored day. The page cache pool is shared by the whole
 * process and has to be configured before SQLite is first used.
 */
#include "data/repository.h"

#include "data/time_text.h"
#include "framework/file_writes.h"
#include "framework/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tindrel::data {

namespace fs = std::filesystem;

namespace {

    // The second index lets the summaries read completed sessions by day and sum their durations from the
    // index alone; older files gain it on their next open.
    constexpr std::string_view SCHEMA_SQL = "\n"
                                            "CREATE TABLE IF NOT EXISTS sessions (\n"
                                            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                            "    started_at TEXT NOT NULL,\n"
                                            "    ended_at TEXT NOT NULL,\n"
                                            "    focus_date TEXT NOT NULL,\n"
                                            "    duration_seconds INTEGER NOT NULL,\n"
                                            "    completed INTEGER NOT NULL DEFAULT 1\n"
                                            ");\n"
                                            "\n"
                                            "CREATE INDEX IF NOT EXISTS idx_sessions_focus_date\n"
                                            "ON sessions(focus_date);\n"
                                            "\n"
                                            "CREATE INDEX IF NOT EXISTS idx_sessions_completed_focus_date_duration\n"
                                            "ON sessions(completed, focus_date, duration_seconds);\n";
    // Any edit to the SQL, even to its spacing, stops the build until the count beside it is
    // changed as well. The same holds for the other size checks below.
    static_assert(SCHEMA_SQL.size() == 454);

    // The id is left to SQLite and completed is written as a literal 1, so a row added here counts
    // in every summary. The numbers ?1 to ?4 must match the order of binding in
    // insert_completed_session.
    constexpr std::string_view INSERT_SQL
        = "INSERT INTO sessions (started_at, ended_at, focus_date, duration_seconds, completed)\n"
          "         VALUES (?1, ?2, ?3, ?4, 1)";
    static_assert(INSERT_SQL.size() == 120);

    // insert_completed_session reads these columns by position, 0 for id up to 5 for completed, so
    // reordering them means changing the indexes there too.
    constexpr std::string_view READ_BACK_SQL
        = "SELECT id, started_at, ended_at, focus_date, duration_seconds, completed\n"
          "         FROM sessions\n"
          "         WHERE id = ?1";
    static_assert(READ_BACK_SQL.size() == 118);

    // SUM over no rows is NULL, which int64_column would refuse; COALESCE turns it into 0, so a
    // day without sessions answers 0 seconds and 0 sessions.
    constexpr std::string_view DAY_TOTALS_SQL = "SELECT COALESCE(SUM(duration_seconds), 0), COUNT(*)\n"
                                                "             FROM sessions\n"
                                                "             WHERE focus_date = ?1 AND completed = 1";
    static_assert(DAY_TOTALS_SQL.size() == 131);

    // Both ends of the range are included. The comparison is between texts, which agrees with
    // calendar order as long as the dates are written year first with fixed widths.
    constexpr std::string_view HOUR_ROWS_SQL
        = "SELECT started_at, duration_seconds\n"
          "             FROM sessions\n"
          "             WHERE focus_date >= ?1 AND focus_date <= ?2 AND completed = 1";
    static_assert(HOUR_ROWS_SQL.size() == 137);

    // DISTINCT leaves one row for a day however many sessions it holds. The ascending order is a
    // requirement: streak_summary measures gaps between neighbouring rows and later searches the
    // list by bisection.
    constexpr std::string_view FOCUS_DATES_SQL = "SELECT DISTINCT focus_date\n"
                                                 "             FROM sessions\n"
                                                 "             WHERE completed = 1\n"
                                                 "             ORDER BY focus_date ASC";
    static_assert(FOCUS_DATES_SQL.size() == 123);

    constexpr std::string_view ALL_TIME_TOTALS_SQL = "SELECT COALESCE(SUM(duration_seconds), 0), COUNT(*)\n"
                                                     "             FROM sessions\n"
                                                     "             WHERE completed = 1";
    static_assert(ALL_TIME_TOTALS_SQL.size() == 111);

    // A statement that meets another connection's lock retries for up to 5 seconds before it fails
    // with an error.
    constexpr int BUSY_TIMEOUT_MS = 5000;

    std::string prefixed(std::string_view prefix, std::string_view cause)
    {
        std::string text(prefix);
        text += cause;
        return text;
    }

    // SQLite may overwrite its message on the next call for this connection, so it is copied into
    // a string at once. The handle is null when SQLite could not even allocate it, hence the fixed
    // text.
    std::string database_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

    char const* storage_class_name(int type)
    {
        switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
        }
    }

    // A prepared statement, finalized when it goes away. Every value goes through a bound parameter.
    class Statement final {
    public:
        static Result<Statement> prepare(sqlite3* db, std::string_view sql)
        {
            sqlite3_stmt* statement = nullptr;
            // The length is passed along, so the SQL needs no terminating zero. With no tail
            // pointer given, a second statement in the text would be dropped without notice; pass
            // one statement at a time.
            if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
                sqlite3_finalize(statement);
                return Err(database_error(db));
            }
            return Statement(db, statement);
        }

        // The source gives up its pointer, so its destructor finalizes nothing. Without the
        // exchange, moving a Statement out of prepare would finalize it twice.
        Statement(Statement&& other) noexcept
            : m_db(other.m_db)
            , m_statement(std::exchange(other.m_statement, nullptr))
        {
        }
        Statement& operator=(Statement&&) = delete;
        ~Statement() { sqlite3_finalize(m_statement); }

        Result<void> bind_text(int index, std::string_view value)
        {
            // SQLITE_TRANSIENT makes SQLite take its own copy during the call. Callers rely on
            // this when they bind a temporary string, such as a freshly formatted date, that is
            // gone before step runs. Parameter indexes start at 1, unlike column indexes, which
            // start at 0.
            return check(
                sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        }

        Result<void> bind_int64(int index, int64_t value)
        {
            return check(sqlite3_bind_int64(m_statement, index, value));
        }

        // Answers true with a row, false when done.
        Result<bool> step()
        {
            // For an INSERT this call does the writing. A lock that outlasts the busy timeout and
            // a violated constraint both end in the error return below.
            int rc = sqlite3_step(m_statement);
            if (rc == SQLITE_ROW)
                return true;
            if (rc == SQLITE_DONE)
                return false;
            return Err(database_error(m_db));
        }

        void reset()
        {
            // The return code is ignored because it repeats the failure of the last step, which
            // the caller already has. Resetting keeps the bound values, so they are cleared
            // separately.
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }

        Result<int64_t> int64_column(int index) const
        {
            // SQLite columns can hold values of another type than declared, and the plain read
            // would quietly convert them, turning a text such as abc into 0. Checking first makes
            // such a row an error instead of a wrong sum.
            if (auto typed = expect_type(index, SQLITE_INTEGER); !typed)
                return Err(typed.error());
            return static_cast<int64_t>(sqlite3_column_int64(m_statement, index));
        }

        Result<std::string> text_column(int index) const
        {
            if (auto typed = expect_type(index, SQLITE_TEXT); !typed)
                return Err(typed.error());
            auto const* bytes = reinterpret_cast<char const*>(sqlite3_column_text(m_statement, index));
            // The size is asked for after the text, because fetching the text may convert the
            // value and change its byte count. Using the size also keeps any zero bytes inside the
            // text.
            auto size = static_cast<size_t>(sqlite3_column_bytes(m_statement, index));
            return bytes ? std::string(bytes, size) : std::string();
        }

    private:
        Statement(sqlite3* db, sqlite3_stmt* statement)
            : m_db(db)
            , m_statement(statement)
        {
        }

        Result<void> check(int rc) const
        {
            if (rc != SQLITE_OK)
                return Err(database_error(m_db));
            return {};
        }

        Result<void> expect_type(int index, int expected) const
        {
            // The type has to be read before the value, since SQLite leaves it undefined after a
            // conversion. A text found in the duration column of the read-back query gives:
            // Invalid column type Text at index: 4, name: duration_seconds.
            int actual = sqlite3_column_type(m_statement, index);
            if (actual == expected)
                return {};
            char const* name = sqlite3_column_name(m_statement, index);
            return Err(std::string("Invalid column type ") + storage_class_name(actual)
                + " at index: " + std::to_string(index) + ", name: " + (name ? name : ""));
        }

        // Borrowed for error texts, not owned. A Statement must be gone before its Connection
        // closes, because sqlite3_close refuses to close a handle that still has unfinalized
        // statements.
        sqlite3* m_db;
        sqlite3_stmt* m_statement;
    };

    // Copies the older file beside the new path under a new temporary file, then moves it into place without
    // replacing anything: a copy cut short never looks like a database, and a database that another
    // connection created meanwhile is never overwritten.
    Result<void> copy_legacy_database(fs::path const& legacy, fs::path const& path)
    {
        // Non-blocking, so a FIFO of that name never holds the start; only a regular file is copied.
        int const source = ::open(legacy.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (source < 0)
            return Err(std::strerror(errno));
        struct stat status { };
        if (::fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
            int const code = errno;
            ::close(source);
            return Err(S_ISREG(status.st_mode) ? std::strerror(code) : "not a regular file");
        }
        // The copy takes over the older file's permission bits and drops the special ones such as
        // set-user-id. It sits in the target's directory because a rename works only within one
        // file system.
        auto temporary = framework::create_temporary_beside(path, status.st_mode & 0777);
        if (!temporary) {
            ::close(source);
            return Err(std::move(temporary.error()));
        }

        // Tells failure apart from the rename's outcome. When another process has put a database
        // in place first, the rename fails with EEXIST, code stays 0 and renamed stays false: the
        // function reports success, yet still deletes its own temporary copy.
        int code = 0;
        char buffer[65536];
        for (;;) {
            ssize_t const got = ::read(source, buffer, sizeof buffer);
            // A signal that interrupts the read before any byte arrives is no failure, so the read
            // is tried again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                code = got < 0 ? errno : 0;
                break;
            }
            if (!framework::write_all(temporary->fd, std::string_view(buffer, size_t(got)))) {
                code = errno;
                break;
            }
        }
        ::close(source);
        bool renamed = false;
        if (code == 0) {
            // RENAME_NOREPLACE makes the check for an existing file and the rename one atomic
            // step, leaving no gap in which another process could create the database and have it
            // replaced.
            renamed = ::renameat2(AT_FDCWD, temporary->path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
            if (!renamed && (errno == EINVAL || errno == ENOSYS)) { // file system without no-replace renames
                renamed = ::rename(temporary->path.c_str(), path.c_str()) == 0;
                code = renamed ? 0 : errno;
            } else if (!renamed && errno != EEXIST) { // on EEXIST someone else finished the same copy first
                code = errno;
            }
        }
        ::close(temporary->fd);
        // A file that cannot be removed costs only space.
        if (!renamed)
            ::unlink(temporary->path.c_str());
        if (code != 0)
            return Err(std::strerror(code));
        return {};
    }

    // Keeps one shared lock across several reads. Outside a transaction every statement takes and drops the
    // file lock and revalidates the page cache on its own, which dominates a heatmap of hundreds of days;
    // inside one, the reads also all see the same state of the file.
    class ReadTransaction final {
    public:
        static Result<ReadTransaction> begin(Connection& connection)
        {
            // A plain BEGIN is deferred: the lock, and with it the fixed view of the file, starts
            // at the first read. SQLite does not nest transactions, so this fails on a connection
            // that already has one open.
            if (sqlite3_exec(connection.handle(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
                return Err(database_error(connection.handle()));
            return ReadTransaction(connection.handle());
        }

        // The emptied source skips its ROLLBACK. Otherwise the temporary left behind by begin
        // would end the transaction before the caller had read anything.
        ReadTransaction(ReadTransaction&& other) noexcept
            : m_db(std::exchange(other.m_db, nullptr))
        {
        }
        ReadTransaction& operator=(ReadTransaction&&) = delete;

        // Nothing was written, so ending it either way only releases the lock.
        ~ReadTransaction()
        {
            if (m_db)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }

    private:
        explicit ReadTransaction(sqlite3* db)
            : m_db(db)
        {
        }

        sqlite3* m_db;
    };

    // The day-totals statement, prepared once and run for one date after another.
    class DayTotals final {
    public:
        // The statement belongs to the given connection, which must outlive this object.
        static Result<DayTotals> prepare(Connection& connection)
        {
            auto statement = Statement::prepare(connection.handle(), DAY_TOTALS_SQL);
            if (!statement)
                return Err(prefixed("Failed to load daily summary: ", statement.error()));
            return DayTotals(std::move(*statement));
        }

        Result<DailySummary> run(std::string const& date)
        {
            auto totals = query(date);
            // This runs before the error check so that the statement can take the next date after
            // a failure too. The error text was already copied into the result, so resetting does
            // not lose it.
            m_statement.reset();
            if (!totals)
                return Err(prefixed("Failed to load daily summary: ", totals.error()));
            return totals;
        }

    private:
        explicit DayTotals(Statement statement)
            : m_statement(std::move(statement))
        {
        }

        Result<DailySummary> query(std::string const& date)
        {
            if (auto bound = m_statement.bind_text(1, date); !bound)
                return Err(bound.error());
            auto row = m_statement.step();
            if (!row)
                return Err(row.error());
            // An aggregate without GROUP BY yields one row even when nothing matches. A day
            // without sessions therefore passes this check and comes back as zeros, not as an
            // error.
            if (!*row)
                return Err("Query returned no rows");
            auto seconds = m_statement.int64_column(0);
            if (!seconds)
                return Err(seconds.error());
            auto count = m_statement.int64_column(1);
            if (!count)
                return Err(count.error());
            return DailySummary { date, static_cast<uint32_t>(*seconds), static_cast<uint32_t>(*count) };
        }

        Statement m_statement;
    };

    std::string date_parse_error(std::string const& text, std::string const& cause)
    {
        return "Failed to parse date " + text + ": " + cause;
    }

} // namespace

// The to_json overloads spell out their camel case keys, independent of the C++ field names.
// Renaming a field leaves the JSON as it is, while changing a key string changes it for whoever
// reads it.
Json to_json(FocusSession const& session)
{
    Json json = Json::object();
    json["id"] = session.id;
    json["startedAt"] = session.started_at;
    json["endedAt"] = session.ended_at;
    json["focusDate"] = session.focus_date;
    json["durationSeconds"] = session.duration_seconds;
    json["completed"] = session.completed;
    return json;
}

Json to_json(DailySummary const& summary)
{
    Json json = Json::object();
    json["date"] = summary.date;
    json["focusSeconds"] = summary.focus_seconds;
    json["sessionCount"] = summary.session_count;
    return json;
}

Json to_json(HeatmapDay const& day)
{
    Json json = Json::object();
    json["date"] = day.date;
    json["focusSeconds"] = day.focus_seconds;
    json["sessionCount"] = day.session_count;
    return json;
}

Json to_json(HourlySummary const& hour)
{
    Json json = Json::object();
    json["hour"] = hour.hour;
    json["focusSeconds"] = hour.focus_seconds;
    json["sessionCount"] = hour.session_count;
    return json;
}

Json to_json(StreakSummary const& streak)
{
    Json json = Json::object();
    json["currentStreakDays"] = streak.current_streak_days;
    json["longestStreakDays"] = streak.longest_streak_days;
    return json;
}

Json to_json(FocusStatistics const& statistics)
{
    Json json = Json::object();
    json["totalFocusSeconds"] = statistics.total_focus_seconds;
    json["todayFocusSeconds"] = statistics.today_focus_seconds;
    json["todaySessions"] = statistics.today_sessions;
    json["totalSessions"] = statistics.total_sessions;
    json["currentStreakDays"] = statistics.current_streak_days;
    json["longestStreakDays"] = statistics.longest_streak_days;
    return json;
}

namespace {

    // Every operation opens and closes its own connection, so each would grow the heap for a fresh page
    // cache and hand it back on close, paying page faults for every page again. One process-wide pool
    // keeps that memory; pages of another size, or beyond the pool, still come from the heap.
    void use_shared_page_cache_pool()
    {
        // sqlite3_config may not run alongside other SQLite calls and must come before the library
        // is initialized. Connection::open therefore calls this ahead of sqlite3_open_v2, and
        // call_once lets concurrent first opens wait for a single setup.
        static std::once_flag once;
        std::call_once(once, [] {
            // SQLite stores its own bookkeeping next to each cached page, and the amount depends
            // on the library build, so it is asked for. If the question fails, the pool is skipped
            // and pages come from the heap as usual.
            int header = 0;
            if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK)
                return;
            constexpr int PAGE_SIZE = 4096;
            constexpr int SLOTS = 512;
            // Rounds page plus header up to a multiple of 8 for alignment. A header of 100 bytes,
            // for instance, gives (4096 + 100 + 7) / 8 = 525, times 8 = 4200 bytes a slot, or
            // about 2 MB for all 512 slots.
            static int const SLOT_SIZE = (PAGE_SIZE + header + 7) / 8 * 8;
            // SQLite goes on using this buffer after the configuration call returns, so it has
            // static lifetime and is not tied to any connection.
            static std::unique_ptr<std::byte[]> const POOL(new std::byte[static_cast<size_t>(SLOT_SIZE) * SLOTS]);
            // Fails harmlessly when SQLite is already in use in this process.
            sqlite3_config(SQLITE_CONFIG_PAGECACHE, POOL.get(), SLOT_SIZE, SLOTS);
        });
    }

} // namespace

Result<Connection> Connection::open(fs::path const& path)
{
    use_shared_page_cache_pool();
    sqlite3* db = nullptr;
    // NOMUTEX drops SQLite's own locking of the connection, so one Connection must not be used
    // from two threads at the same time. Threads with separate connections are fine.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // The message lives in the handle, so it is copied before the close. SQLite usually hands
        // out a handle even when opening fails, and that one has to be closed as well; closing
        // null does nothing.
        auto error = "Failed to open database " + path.string() + ": " + database_error(db);
        sqlite3_close(db);
        return Err(std::move(error));
    }
    // Ownership passes to the Connection here, so the error return below closes the handle without
    // further code.
    Connection connection(db);
    sqlite3_extended_result_codes(db, 1);
    // Set before the schema runs, because that batch may itself have to wait for another
    // connection's lock.
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);

    // The batch holds three statements, so it runs through exec; it carries no outside value.
    std::string batch(SCHEMA_SQL);
    // SQLite allocates this text and the caller has to release it with sqlite3_free, after copying
    // it. It can stay null on failure, in which case the connection's own message is used.
    char* message = nullptr;
    if (sqlite3_exec(db, batch.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error
            = "Failed to initialize sessions schema: " + std::string(message ? message : database_error(db));
        sqlite3_free(message);
        return Err(std::move(error));
    }
    return connection;
}

Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
{
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    // Without this check, assigning a connection to itself would close the handle and then keep
    // using it.
    if (this != &other) {
        sqlite3_close(m_db);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Connection::~Connection() { sqlite3_close(m_db); }

Result<fs::path> database_path(AppHandle& app)
{
    auto data_dir = app.app_data_dir();
    if (!data_dir)
        return Err("Failed to resolve app data directory: " + data_dir.error());

    auto path = *data_dir / DATABASE_FILE_NAME;
    // Anything at the path counts, even a dangling link: the older file is copied only where nothing is.
    auto anything_at = [](fs::path const& candidate) {
        std::error_code ignored;
        auto type = fs::symlink_status(candidate, ignored).type();
        return type != fs::file_type::not_found && type != fs::file_type::none;
    };
    // Once something exists at the new path the older database is no longer looked at, so the
    // migration happens at most once and later sessions are not overwritten by old ones.
    if (anything_at(path))
        return path;

    if (data_dir->has_parent_path()) {
        auto legacy = data_dir->parent_path() / LEGACY_DATA_DIR_NAME / LEGACY_DATABASE_FILE_NAME;
        std::error_code ignored;
        // An error while looking counts as no older file, and the caller goes on to create a new
        // database.
        if (fs::exists(legacy, ignored)) {
            std::error_code error;
            // The directory has to exist first, since the copy creates its temporary file there.
            fs::create_directories(path.parent_path(), error);
            if (error)
                return Err(
                    "Failed to create migrated data directory " + path.parent_path().string() + ": " + error.message());
            // A failed copy stops the opening. Carrying on would create an empty database at the
            // new path, and the check above would then skip the older sessions on every later
            // start.
            if (auto copied = copy_legacy_database(legacy, path); !copied)
                return Err("Failed to migrate legacy database " + legacy.string() + " to " + path.string() + ": "
                    + copied.error());
        }
    }
    return path;
}

Result<Connection> open_database(AppHandle& app)
{
    auto path = database_path(app);
    if (!path)
        return Err(path.error());
    std::error_code error;
    // SQLite creates a missing file but not a missing directory, and database_path makes one only
    // when it migrates. A directory that already exists is no error.
    fs::create_directories(path->parent_path(), error);
    if (error)
        return Err("Failed to create data directory " + path->parent_path().string() + ": " + error.message());
    return Connection::open(*path);
}

// Stores the session and returns the row as the database holds it, with its new id and day. An
// error that begins with Failed to load comes after the insert has succeeded, so the session may
// already be stored; session_is_stored can tell before a retry adds it twice.
Result<FocusSession> insert_completed_session(Connection& connection, NewFocusSession const& session)
{
    if (session.duration_seconds == 0)
        return Err("Focus session duration must be greater than zero");
    auto started = parse_rfc3339(session.started_at);
    if (!started)
        return Err("Failed to parse session started_at: " + started.error());
    // The whole session belongs to the day it started. One that starts at 23:50 and lasts 1500
    // seconds ends at 00:15, yet all 25 minutes count for the earlier day. session_is_stored must
    // derive the day in the same way to find the row.
    auto focus_date = format_calendar_date(date::sys_days { started->date });

    sqlite3* db = connection.handle();
    // The lambda gives its error returns one shared prefix and finalizes the INSERT before the row
    // is read back.
    auto inserted = [&]() -> Result<void> {
        auto statement = Statement::prepare(db, INSERT_SQL);
        if (!statement)
            return Err(statement.error());
        // All four binds run while the list is built; the loop then reports the first that failed.
        for (auto bound : { statement->bind_text(1, session.started_at), statement->bind_text(2, session.ended_at),
                 statement->bind_text(3, focus_date), statement->bind_int64(4, session.duration_seconds) }) {
            if (!bound)
                return Err(bound.error());
        }
        auto row = statement->step();
        if (!row)
            return Err(row.error());
        if (*row)
            return Err("Execute returned results - did you mean to call query?");
        return {};
    }();
    if (!inserted)
        return Err("Failed to insert focus session: " + inserted.error());

    // The row id is kept per connection, so inserts by other connections cannot disturb it, but
    // another insert on this one would. It is therefore read straight after the INSERT.
    auto id = static_cast<int64_t>(sqlite3_last_insert_rowid(db));
    auto loaded = [&]() -> Result<FocusSession> {
        auto statement = Statement::prepare(db, READ_BACK_SQL);
        if (!statement)
            return Err(statement.error());
        if (auto bound = statement->bind_int64(1, id); !bound)
            return Err(bound.error());
        auto row = statement->step();
        if (!row)
            return Err(row.error());
        if (!*row)
            return Err("Query returned no rows");
        auto row_id = statement->int64_column(0);
        auto started_at = statement->text_column(1);
        auto ended_at = statement->text_column(2);
        auto stored_date = statement->text_column(3);
        auto duration = statement->int64_column(4);
        auto completed = statement->int64_column(5);
        // Collects a pointer to each column's error, or null where the read worked, and returns
        // the first in column order. Only after this loop may the six results be dereferenced.
        for (auto const* error : { row_id ? nullptr : &row_id.error(), started_at ? nullptr : &started_at.error(),
                 ended_at ? nullptr : &ended_at.error(), stored_date ? nullptr : &stored_date.error(),
                 duration ? nullptr : &duration.error(), completed ? nullptr : &completed.error() }) {
            if (error)
                return Err(*error);
        }
        return FocusSession { *row_id, std::move(*started_at), std::move(*ended_at), std::move(*stored_date),
            static_cast<uint32_t>(*duration), *completed != 0 };
    }();
    if (!loaded)
        return Err("Failed to load focus session: " + loaded.error());
    return loaded;
}

// Compares the time texts exactly as given. The same instant written with Z in one place and
// +00:00 in the other counts as two different sessions.
Result<bool> session_is_stored(Connection& connection, NewFocusSession const& session)
{
    auto started = parse_rfc3339(session.started_at);
    if (!started)
        return Err("Failed to parse session started_at: " + started.error());
    // The day narrows the search to the index; the three fields tell the session apart.
    constexpr std::string_view FIND_SQL = "SELECT 1 FROM sessions WHERE focus_date = ?1 AND started_at = ?2 "
                                          "AND ended_at = ?3 AND duration_seconds = ?4 LIMIT 1";
    auto statement = Statement::prepare(connection.handle(), FIND_SQL);
    if (!statement)
        return Err("Failed to look up focus session: " + statement.error());
    for (auto bound : { statement->bind_text(1, format_calendar_date(date::sys_days { started->date })),
             statement->bind_text(2, session.started_at), statement->bind_text(3, session.ended_at),
             statement->bind_int64(4, session.duration_seconds) }) {
        if (!bound)
            return Err("Failed to look up focus session: " + bound.error());
    }
    auto row = statement->step();
    if (!row)
        return Err("Failed to look up focus session: " + row.error());
    // The query selects a constant, so the mere presence of a row is the answer.
    return *row;
}

Result<DailySummary> daily_summary(Connection& connection, std::string const& date)
{
    // The date is not parsed here; a text that matches no stored day gives a summary of zeros
    // rather than an error.
    auto totals = DayTotals::prepare(connection);
    if (!totals)
        return Err(totals.error());
    return totals->run(date);
}

Result<std::vector<HourlySummary>> hourly_summary(
    Connection& connection, std::string const& start_date, std::string const& end_date)
{
    auto start = parse_calendar_date(start_date);
    if (!start)
        return Err(date_parse_error(start_date, start.error()));
    auto end = parse_calendar_date(end_date);
    if (!end)
        return Err(date_parse_error(end_date, end.error()));
    if (*start > *end)
        return Err("Hourly summary start date must be before or equal to end date");

    // All 24 hours are present from the start, each at the index equal to its hour, so hours
    // without sessions come back as zeros.
    std::vector<HourlySummary> hours(24);
    for (uint32_t hour = 0; hour < 24; ++hour)
        hours[hour].hour = hour;

    auto statement = Statement::prepare(connection.handle(), HOUR_ROWS_SQL);
    if (!statement)
        return Err("Failed to prepare hourly summary query: " + statement.error());
    // The filter compares the texts as given, like the stored focus dates.
    for (auto bound : { statement->bind_text(1, start_date), statement->bind_text(2, end_date) }) {
        if (!bound)
            return Err("Failed to query hourly summary: " + bound.error());
    }
    while (true) {
        auto row = statement->step();
        if (!row)
            return Err("Failed to read hourly summary row: " + row.error());
        if (!*row)
            break;
        auto started_at = statement->text_column(0);
        if (!started_at)
            return Err("Failed to read hourly summary row: " + started_at.error());
        auto duration = statement->int64_column(1);
        if (!duration)
            return Err("Failed to read hourly summary row: " + duration.error());
        // A start text that cannot be parsed fails the whole summary instead of leaving that
        // session out of the counts.
        auto started = parse_rfc3339(*started_at);
        if (!started)
            return Err("Failed to parse hourly started_at: " + started.error());
        // A session counts in full for the hour it started in: 1500 seconds from 10:50 all go to
        // hour 10, though they run until 11:15. The same hour on different days of the range
        // shares one bucket.
        auto& bucket = hours[started->hour];
        bucket.focus_seconds += static_cast<uint32_t>(*duration);
        bucket.session_count += 1;
    }
    return hours;
}

Result<StreakSummary> streak_summary(Connection& connection, std::string const& today_text)
{
    auto statement = Statement::prepare(connection.handle(), FOCUS_DATES_SQL);
    if (!statement)
        return Err("Failed to prepare focus dates query: " + statement.error());

    // Kept after the loop because the current streak is searched backward from today, while the
    // longest one is found during the reading.
    std::vector<date::sys_days> dates;
    StreakSummary streak;
    uint32_t run = 0;
    while (true) {
        auto row = statement->step();
        if (!row)
            return Err("Failed to read focus date: " + row.error());
        if (!*row)
            break;
        auto text = statement->text_column(0);
        if (!text)
            return Err("Failed to read focus date: " + text.error());
        auto day = parse_calendar_date(*text);
        if (!day)
            return Err(date_parse_error(*text, day.error()));
        if (dates.empty()) {
            run = 1;
        } else {
            // Focus days on the 1st, 2nd, 3rd and 5th give runs of 1, 2, 3 and then 1 again, so
            // the longest streak is 3. A gap of 0 means two different texts parsed to the same
            // day, and it leaves the run as it was.
            auto gap = (*day - dates.back()).count();
            if (gap == 1)
                run += 1;
            else if (gap != 0)
                run = 1;
        }
        streak.longest_streak_days = std::max(streak.longest_streak_days, run);
        dates.push_back(*day);
    }

    auto today = parse_calendar_date(today_text);
    if (!today)
        return Err(date_parse_error(today_text, today.error()));

    // The dates arrive in calendar order, so a binary search finds each day of the current run.
    auto day = *today;
    // The walk begins at today itself. With focus days on the 1st, 2nd and 3rd, asking on the 3rd
    // gives 3, but asking on the 4th gives 0 until a session is stored that day.
    while (std::binary_search(dates.begin(), dates.end(), day)) {
        streak.current_streak_days += 1;
        auto before = previous_day(day);
        if (!before)
            return Err("Failed to move streak date backward");
        day = *before;
    }
    return streak;
}

Result<FocusStatistics> focus_statistics(Connection& connection, std::string const& today)
{
    // Spans the three queries below, which share this connection, so a session stored meanwhile by
    // another process cannot appear in the total and be missing from today's figures. The
    // functions called here must not begin a transaction of their own.
    auto transaction = ReadTransaction::begin(connection);
    if (!transaction)
        return Err("Failed to load focus statistics: " + transaction.error());
    // Leaving the lambda finalizes the totals statement before the next query starts.
    auto totals = [&]() -> Result<std::pair<int64_t, int64_t>> {
        auto statement = Statement::prepare(connection.handle(), ALL_TIME_TOTALS_SQL);
        if (!statement)
            return Err(statement.error());
        auto row = statement->step();
        if (!row)
            return Err(row.error());
        if (!*row)
            return Err("Query returned no rows");
        auto seconds = statement->int64_column(0);
        if (!seconds)
            return Err(seconds.error());
        auto count = statement->int64_column(1);
        if (!count)
            return Err(count.error());
        return std::pair { *seconds, *count };
    }();
    if (!totals)
        return Err("Failed to load focus statistics: " + totals.error());

    auto day = daily_summary(connection, today);
    if (!day)
        return Err(day.error());
    auto streak = streak_summary(connection, today);
    if (!streak)
        return Err(streak.error());

    return FocusStatistics {
        .total_focus_seconds = static_cast<uint32_t>(totals->first),
        .today_focus_seconds = day->focus_seconds,
        .today_sessions = day->session_count,
        .total_sessions = static_cast<uint32_t>(totals->second),
        .current_streak_days = streak->current_streak_days,
        .longest_streak_days = streak->longest_streak_days,
    };
}

Result<std::vector<HeatmapDay>> heatmap(
    Connection& connection, std::string const& start_date, std::string const& end_date)
{
    auto start = parse_calendar_date(start_date);
    if (!start)
        return Err(date_parse_error(start_date, start.error()));
    auto end = parse_calendar_date(end_date);
    if (!end)
        return Err(date_parse_error(end_date, end.error()));
    if (*start > *end)
        return Err("Heatmap start date must be before or equal to end date");
    // One query runs per day on the caller's thread, so the range any page may ask for is bounded.
    auto const day_count = (*end - *start).count() + 1;
    // Both end days count, so the 1st to the 31st of a month is 30 + 1 = 31 days. The check comes
    // before any query runs or memory is reserved.
    if (day_count > HEATMAP_MAX_DAYS)
        return Err(format_text("Failed to load heatmap: the range from {} to {} holds {} days; at most {} are allowed",
            start_date, end_date, day_count, HEATMAP_MAX_DAYS));

    auto transaction = ReadTransaction::begin(connection);
    if (!transaction)
        return Err("Failed to load daily summary: " + transaction.error());
    // Prepared once for the whole range, so SQLite does not compile the same SQL for each day.
    // Being declared after the transaction, the statement is finalized before the ROLLBACK.
    auto totals = DayTotals::prepare(connection);
    if (!totals)
        return Err(totals.error());
    std::vector<HeatmapDay> days;
    days.reserve(static_cast<size_t>((*end - *start).count()) + 1);
    for (auto day = *start;;) {
        auto summary = totals->run(format_calendar_date(day));
        if (!summary)
            return Err(summary.error());
        // Days without sessions are added as zeros too, so the list holds one entry for each day
        // of the range, in calendar order and without gaps.
        days.push_back({ std::move(summary->date), summary->focus_seconds, summary->session_count });
        // No step past the last day asked for, so a range may end on the calendar's last day.
        if (day == *end)
            break;
        auto next = next_day(day);
        if (!next)
            return Err("Failed to advance heatmap date");
        day = *next;
    }
    return days;
}

} // namespace tindrel::data
