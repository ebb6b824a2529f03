#pragma once

#include "framework/json.h"
#include "framework/result.h"

#include <span>
#include <string_view>

namespace tindrel::context {

// Every page-side operation of the framework carries this prefix; anything else is a command.
inline constexpr std::string_view FRAMEWORK_OPERATION_PREFIX = "framework:";

inline constexpr std::string_view OP_EMIT = "framework:emit";
inline constexpr std::string_view OP_APP_VERSION = "framework:app-version";
inline constexpr std::string_view OP_AUTOSTART_IS_ENABLED = "framework:autostart-is-enabled";
inline constexpr std::string_view OP_AUTOSTART_ENABLE = "framework:autostart-enable";
inline constexpr std::string_view OP_AUTOSTART_DISABLE = "framework:autostart-disable";
inline constexpr std::string_view OP_OPEN_URL = "framework:open-url";
inline constexpr std::string_view OP_WINDOW_SET_SIZE = "framework:window-set-size";
inline constexpr std::string_view OP_UPDATER_CHECK = "framework:updater-check";
inline constexpr std::string_view OP_UPDATER_DOWNLOAD_AND_INSTALL = "framework:updater-download-and-install";
// Whether this build has an update host at all: Settings says so from its first paint, without a check.
inline constexpr std::string_view OP_UPDATER_IS_CONFIGURED = "framework:updater-is-configured";
inline constexpr std::string_view OP_PROCESS_RESTART = "framework:process-restart";

// The one URL the settings page may open: the system's notification settings for this program.
inline constexpr std::string_view NOTIFICATION_SETTINGS_URL
    = "x-apple.systempreferences:com.apple.Notifications-Settings.extension?bundleID=com.tindrel.desktop";

// A named grant of framework operations to window labels; `allowed_urls` scopes the open-URL operation.
struct PermissionSet {
    std::string_view name;
    std::span<std::string_view const> windows;
    std::span<std::string_view const> operations;
    std::span<std::string_view const> allowed_urls;
};

std::span<PermissionSet const> permission_sets();

// Every framework operation the program knows, granted or not.
std::span<std::string_view const> framework_operations();
bool is_framework_operation(std::string_view operation);

// Success when a set granted to `label` lists the operation (and, for opening a URL, its scope
// allows `args.url`); otherwise the error the calling page receives.
Result<void> check_framework_permission(std::string_view label, std::string_view operation, Json const& args);

} // namespace tindrel::context
