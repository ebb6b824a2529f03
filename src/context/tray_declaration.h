#pragma once

#include "framework/rgba_frame.h"

#include <string_view>

namespace tindrel::context {

inline constexpr std::string_view TRAY_ID = "tindrel-tray";
inline constexpr std::string_view TRAY_TOOLTIP = "Tindrel";

struct TrayDeclaration {
    std::string_view id { TRAY_ID };
    RgbaFrame icon;
    bool icon_is_template { true };
    // A left click goes to the program's click handler, never to the menu.
    bool menu_on_left_click { false };
    std::string_view tooltip { TRAY_TOOLTIP };
};

// The 32 x 32 pixel-art tomato: the tray's first icon and the default window icon.
RgbaFrame const& app_icon();

TrayDeclaration tray_declaration();

} // namespace tindrel::context
