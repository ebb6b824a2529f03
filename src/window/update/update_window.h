#pragma once

#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/result.h"
#include "window/update/update_request_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace tindrel::window::update {

inline constexpr std::string_view UPDATE_LABEL = "update";
inline constexpr std::string_view UPDATE_CHECK_EVENT = "update:check";
inline constexpr std::string_view UPDATE_DISMISSED_EVENT = "update:dismissed";

// "automatic" or "manual".
Json to_json(UpdateCheckMode mode);

// The update window as it is built on the first request: hidden, always on top, 440 x 360.
WindowConfig update_window_config();

// Builds the update window and turns its close requests into hiding it and broadcasting `update:dismissed`.
Result<std::shared_ptr<Window>> create_update_window(AppHandle& app);

// Shows the window, then focuses it.
Result<void> show_update_window(Window& window);

// The settings page asks for a check: records it (a manual request is never downgraded), builds the window
// when needed, shows it for a manual request and announces the pending mode to it.
Result<void> update_open(std::string_view requesting_label, AppHandle& app, bool manual);

// The commands of the update page itself; every other caller is refused.
Result<std::optional<UpdateCheckMode>> update_take_request(
    std::string_view requesting_label, UpdateRequestState& state);
Result<void> update_show(std::string_view requesting_label, AppHandle& app);
Result<void> update_hide(std::string_view requesting_label, AppHandle& app);
Result<void> update_set_title(std::string_view requesting_label, AppHandle& app, std::string const& title);

} // namespace tindrel::window::update
