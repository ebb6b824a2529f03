#pragma once

#include <string_view>

namespace tindrel::framework {

// Set to anything but empty or 0, this keeps the web engine's own output on the terminal.
inline constexpr char const* WEB_ENGINE_LOG_VARIABLE = "TINDREL_WEB_ENGINE_LOG";

// Whether a Qt message category is the web engine's: its start-up report and warnings, and the pages' console.
bool is_web_engine_category(std::string_view category);

// Whether the environment asks for the web engine's output (TINDREL_WEB_ENGINE_LOG).
bool web_engine_log_requested();

// Takes the web engine's output off the terminal unless asked for it. The engine, its helper processes and the
// graphics drivers write to standard error directly, so standard error itself moves to /dev/null; Tindrel's own
// diagnostic lines and Qt's warnings of other categories keep writing to the terminal through a copy of it.
// Called first thing, before Qt or the engine start.
void quiet_web_engine_output();

} // namespace tindrel::framework
