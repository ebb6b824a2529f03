#pragma once

#include "framework/result.h"
#include "framework/rgba_frame.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tindrel {

struct MenuItem {
    std::string id; // empty for a separator
    std::string text;
    bool separator { false };

    static MenuItem item(std::string id, std::string text) { return { std::move(id), std::move(text), false }; }
    static MenuItem make_separator() { return { {}, {}, true }; }
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Down, Up };

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };

// A tray icon event. Positions and the icon rectangle are physical pixels in desktop coordinates.
struct TrayEvent {
    TrayEventKind kind { TrayEventKind::Click };
    MouseButton button { MouseButton::Left };
    MouseButtonState button_state { MouseButtonState::Up };
    double x { 0 };
    double y { 0 };
    double icon_x { 0 };
    double icon_y { 0 };
    double icon_width { 0 };
    double icon_height { 0 };
};

// The status-area icon by id. Every operation runs on the main thread.
class Tray {
public:
    virtual ~Tray() = default;

    virtual Result<void> set_icon(RgbaFrame const& icon) = 0;
    virtual Result<void> set_title(std::optional<std::string> const& title) = 0;
    virtual Result<void> set_menu(std::vector<MenuItem> const& items) = 0;
    virtual void on_menu_event(std::function<void(std::string const& id)> handler) = 0;
    virtual void on_tray_event(std::function<void(TrayEvent const&)> handler) = 0;
};

} // namespace tindrel
