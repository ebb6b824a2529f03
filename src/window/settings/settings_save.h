#pragma once

#include "framework/app_handle.h"
#include "framework/result.h"
#include "timer/commands.h"
#include "window/settings/app_settings.h"

#include <optional>

namespace tindrel::window::settings {

// The timer lengths of a record: minutes times 60 and the long-break interval.
timer::TimerConfig timer_config_of(AppSettings const& settings);

// The command `settings_save`: clamps the record, applies it to the running program, stores it and broadcasts
// `settings:changed`. A failing step puts the running program back as the stored record had it and answers
// that step's text. Main thread.
Result<AppSettings> settings_save(AppHandle& app, timer::TimerState& state, AppSettings settings);

// Applies the previous record (the defaults when there is none) to the running program again; its steps'
// errors are dropped.
void restore_runtime_settings(AppHandle& app, timer::TimerState& state, std::optional<AppSettings> const& previous);

} // namespace tindrel::window::settings
