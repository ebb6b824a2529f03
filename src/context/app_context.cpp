/*
 * Gathers the build's constants, windows, tray, permissions and updater settings into one
 * AppContext. The parts that can be malformed are checked first, so an error returns before
 * anything is assembled.
 */
#include "context/app_context.h"

#include "framework/text.h"

namespace tindrel::context {

Result<AppContext> build_context(AssetTable assets)
{
    auto version = parse_version(VERSION_TEXT);
    if (!version)
        return Err(version.error());
    auto updater = configured_updater();
    if (!updater)
        return Err(updater.error());
    if (!assets.find("/index.html"))
        return Err("the embedded page has no /index.html");

    // The entries are copied into a vector that the context owns; the permissions stay a view of
    // static data.
    auto table = window_table();
    return AppContext {
        .identity = { std::string(PRODUCT_NAME), *version, std::string(IDENTIFIER), std::string(PACKAGE_NAME),
            std::string(PACKAGE_DESCRIPTION) },
        .windows = { table.begin(), table.end() },
        .tray = tray_declaration(),
        .permissions = permission_sets(),
        .updater = std::move(*updater),
        .assets = assets,
        .default_window_icon = app_icon(),
    };
}

} // namespace tindrel::context
