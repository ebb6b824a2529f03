#pragma once

#include "context/assets.h"
#include "context/identity.h"
#include "context/permissions.h"
#include "context/tray_declaration.h"
#include "context/updater_config.h"
#include "context/window_table.h"
#include "framework/result.h"
#include "framework/rgba_frame.h"

#include <span>
#include <vector>

namespace tindrel::context {

// The fixed description of the application that the framework needs before its event loop starts.
struct AppContext {
    Identity identity;
    std::vector<WindowTableEntry> windows;
    TrayDeclaration tray;
    std::span<PermissionSet const> permissions;
    UpdaterConfig updater;
    AssetTable assets;
    RgbaFrame default_window_icon;
};

// Assembles the context around the page's asset table; fails only on malformed build constants.
Result<AppContext> build_context(AssetTable assets);

} // namespace tindrel::context
