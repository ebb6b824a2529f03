#pragma once

#include "data/new_focus_session.h"
#include "data/repository.h"
#include "framework/app_handle.h"
#include "framework/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tindrel::data {

// Stores one finished focus phase: open, insert, close. The timer worker calls it for every phase and retry.
Result<FocusSession> record_focus_session(AppHandle& app, NewFocusSession const& session);

// Stores the session unless the same one is stored already: a journal of unsaved sessions may still list one
// that was stored just before the program ended. Answers whether it added a row.
Result<bool> record_focus_session_once(AppHandle& app, NewFocusSession const& session);

// The page's commands; each opens its own connection, runs one operation and closes it.
Result<FocusSession> focus_session_save(
    AppHandle& app, std::string const& started_at, std::string const& ended_at, uint32_t duration_seconds);
Result<DailySummary> focus_daily_summary(AppHandle& app, std::string const& date);
Result<std::vector<HourlySummary>> focus_hourly_summary(
    AppHandle& app, std::string const& start_date, std::string const& end_date);
Result<std::vector<HeatmapDay>> focus_heatmap(
    AppHandle& app, std::string const& start_date, std::string const& end_date);
Result<StreakSummary> focus_streak(AppHandle& app, std::string const& today);
Result<FocusStatistics> focus_statistics(AppHandle& app, std::string const& today);

} // namespace tindrel::data
