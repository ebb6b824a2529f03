/*
 * Runs each session operation and statistics query as one short visit to the database. The public
 * functions hand a lambda to with_database, directly or through record_focus_session, and it opens
 * a connection, runs the lambda and returns its answer. If opening fails, the lambda is not run
 * and the caller gets that error. No connection or other state is kept between calls.
 */
#include "data/commands.h"

namespace tindrel::data {

namespace {

    // Runs one operation on a connection of its own; the connection closes on return, whatever the answer.
    template <typename Operation>
    auto with_database(AppHandle& app, Operation&& operation) -> decltype(operation(std::declval<Connection&>()))
    {
        // The connection is a local of this call, so an operation must return its results by value
        // and never a reference or view into the connection.
        auto connection = open_database(app);
        if (!connection)
            return Err(connection.error());
        return operation(*connection);
    }

} // namespace

Result<FocusSession> record_focus_session(AppHandle& app, NewFocusSession const& session)
{
    return with_database(app, [&](Connection& connection) { return insert_completed_session(connection, session); });
}

Result<bool> record_focus_session_once(AppHandle& app, NewFocusSession const& session)
{
    // The return type is spelled out because the branches return an error and a bool, from which
    // the compiler could not deduce one type.
    return with_database(app, [&](Connection& connection) -> Result<bool> {
        auto stored = session_is_stored(connection, session);
        if (!stored)
            return Err(stored.error());
        // A session already stored is a success that added nothing, so false must not be taken for
        // a failed save.
        if (*stored)
            return false;
        auto inserted = insert_completed_session(connection, session);
        if (!inserted)
            return Err(inserted.error());
        return true;
    });
}

Result<FocusSession> focus_session_save(
    AppHandle& app, std::string const& started_at, std::string const& ended_at, uint32_t duration_seconds)
{
    return record_focus_session(app, NewFocusSession { started_at, ended_at, duration_seconds });
}

Result<DailySummary> focus_daily_summary(AppHandle& app, std::string const& date)
{
    return with_database(app, [&](Connection& connection) { return daily_summary(connection, date); });
}

Result<std::vector<HourlySummary>> focus_hourly_summary(
    AppHandle& app, std::string const& start_date, std::string const& end_date)
{
    return with_database(app, [&](Connection& connection) { return hourly_summary(connection, start_date, end_date); });
}

Result<std::vector<HeatmapDay>> focus_heatmap(
    AppHandle& app, std::string const& start_date, std::string const& end_date)
{
    return with_database(app, [&](Connection& connection) { return heatmap(connection, start_date, end_date); });
}

Result<StreakSummary> focus_streak(AppHandle& app, std::string const& today)
{
    return with_database(app, [&](Connection& connection) { return streak_summary(connection, today); });
}

Result<FocusStatistics> focus_statistics(AppHandle& app, std::string const& today)
{
    // The Connection argument selects the overload that works on a connection, so this call does
    // not recurse.
    return with_database(app, [&](Connection& connection) { return focus_statistics(connection, today); });
}

} // namespace tindrel::data
