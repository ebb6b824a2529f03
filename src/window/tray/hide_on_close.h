#pragma once

#include "framework/app_handle.h"

#include <string_view>

namespace tindrel::window::tray {

// Turns a close request on the window with `label` into hiding it, so its page keeps its state.
// Without such a window nothing is installed.
void register_hide_on_close(AppHandle& app, std::string_view label);

} // namespace tindrel::window::tray
