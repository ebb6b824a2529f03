/*
 * Decides whether a window's page may call a framework operation. Static tables tie window labels
 * to operations in named sets, and check_framework_permission scans them on each call: the
 * operation must be known, one set must list both the window and the operation, and a URL to open
 * must also be in such a set's URL list. Grants from several sets add up, and whatever no set
 * grants is refused.
 */
#include "context/permissions.h"

#include "framework/text.h"

#include <algorithm>
#include <array>

namespace tindrel::context {

namespace {

// These labels must match the window table's; a window left out here would lose the shared
// operations.
constexpr std::array<std::string_view, 6> ALL_WINDOWS = { "popover", "pet", "notch", "settings", "activity", "update" };
constexpr std::array<std::string_view, 1> SETTINGS_WINDOW = { "settings" };
constexpr std::array<std::string_view, 1> UPDATE_WINDOW = { "update" };

// Narrowed to what this framework offers the page; events are listened to on the page itself.
constexpr std::array<std::string_view, 5> SHARED_OPERATIONS = {
    OP_EMIT,
    OP_APP_VERSION,
    OP_AUTOSTART_IS_ENABLED,
    OP_AUTOSTART_ENABLE,
    OP_AUTOSTART_DISABLE,
};
constexpr std::array<std::string_view, 1> SETTINGS_LINK_OPERATIONS = { OP_OPEN_URL };
constexpr std::array<std::string_view, 1> SETTINGS_LINK_URLS = { NOTIFICATION_SETTINGS_URL };
constexpr std::array<std::string_view, 3> UPDATE_OPERATIONS = {
    OP_UPDATER_CHECK,
    OP_UPDATER_DOWNLOAD_AND_INSTALL,
    OP_PROCESS_RESTART,
};

// Settings reads whether this build checks for updates at all; only the update window checks.
constexpr std::array<std::string_view, 1> UPDATE_STATUS_OPERATIONS = { OP_UPDATER_IS_CONFIGURED };

// Each set holds only views of the arrays above, which must therefore have static lifetime as
// well.
constexpr std::array<PermissionSet, 4> SETS = {
    PermissionSet { "shared-windows", ALL_WINDOWS, SHARED_OPERATIONS, {} },
    PermissionSet { "settings-links", SETTINGS_WINDOW, SETTINGS_LINK_OPERATIONS, SETTINGS_LINK_URLS },
    PermissionSet { "update-install", UPDATE_WINDOW, UPDATE_OPERATIONS, {} },
    PermissionSet { "update-status", SETTINGS_WINDOW, UPDATE_STATUS_OPERATIONS, {} },
};

// Known to the framework but granted to no window: pages never resize their own window.
constexpr std::array<std::string_view, 11> OPERATIONS = {
    OP_EMIT,
    OP_APP_VERSION,
    OP_AUTOSTART_IS_ENABLED,
    OP_AUTOSTART_ENABLE,
    OP_AUTOSTART_DISABLE,
    OP_OPEN_URL,
    OP_WINDOW_SET_SIZE,
    OP_UPDATER_CHECK,
    OP_UPDATER_DOWNLOAD_AND_INSTALL,
    OP_UPDATER_IS_CONFIGURED,
    OP_PROCESS_RESTART,
};

bool contains(std::span<std::string_view const> list, std::string_view value)
{
    return std::ranges::find(list, value) != list.end();
}

} // namespace

std::span<PermissionSet const> permission_sets() { return SETS; }

std::span<std::string_view const> framework_operations() { return OPERATIONS; }

bool is_framework_operation(std::string_view operation) { return contains(OPERATIONS, operation); }

Result<void> check_framework_permission(std::string_view label, std::string_view operation, Json const& args)
{
    // Tested first so that an unknown name gets its own error, unlike a known operation without a
    // grant, such as framework:window-set-size.
    if (!is_framework_operation(operation))
        return Err(format_text("Framework operation {} not found", operation));

    bool granted = false;
    bool url_allowed = false;
    // The loop does not stop at the first grant, because a later set may allow a URL that an
    // earlier one does not list.
    for (PermissionSet const& set : SETS) {
        if (!contains(set.windows, label) || !contains(set.operations, operation))
            continue;
        granted = true;
        // The URL must equal a listed one in full, with no prefix or pattern matching. A missing
        // or non-string url leaves url_allowed false and is refused below.
        if (operation == OP_OPEN_URL && args.is_object() && args.contains("url") && args["url"].is_string())
            url_allowed = url_allowed || contains(set.allowed_urls, args["url"].get_ref<std::string const&>());
    }
    if (!granted)
        return Err(format_text("{} is not allowed for the window `{}`", operation, label));
    if (operation == OP_OPEN_URL && !url_allowed) {
        // The value is shown as JSON, so a url that is a number or an object can be reported too.
        std::string shown = args.is_object() && args.contains("url") ? args["url"].dump() : "no url";
        return Err(format_text("{} is not allowed to open {} from the window `{}`", operation, shown, label));
    }
    return {};
}

} // namespace tindrel::context
