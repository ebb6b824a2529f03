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
// `position_from_host`: x and y are where the tray host says the click was (a StatusNotifierItem host's
// activation), not the pointer's position read by the program, which under XWayland may be stale.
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
    bool position_from_host { false };
};

// Which kind of tray shows the icon now.
enum class TrayHost {
    None, // no tray on this desktop (yet)
    Xembed, // a square slot in an XEmbed tray: no text beside the icon
    StatusNotifier, // a StatusNotifierItem: the host may draw a label beside the icon
};

// Draws the square icon at a device pixel size: the pet alone, or the pet with the remaining time
// readable inside the square (for trays that show no text beside their icons).
using SquareTrayIconRenderer = std::function<RgbaFrame(uint32_t device_size, bool with_time)>;

// How the icon presents itself on a desktop whose tray slots are square.
struct TrayLook {
    std::optional<std::string> label; // the countdown beside the icon, where the tray shows one
    std::string tooltip;
    SquareTrayIconRenderer square_icon; // empty: the wide icon of set_icon is shown as it is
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

    // The square look of the icon, its label and tooltip; replaces what set_icon drew.
    virtual void set_look(TrayLook look) = 0;
    // The tray that holds the icon now; told again whenever a tray appears or goes.
    virtual TrayHost host() const = 0;
    virtual void on_host_changed(std::function<void(TrayHost)> handler) = 0;

    // Where the icon is, as far as the tray knows it now: the position the host gave with its last click on
    // this icon, or the icon's own rectangle where the tray shows one; nothing before a host gave a position,
    // and nothing again once the icon moved to a new tray (a stale position would place the popover wrong).
    virtual std::optional<TrayEvent> icon_position() const { return std::nullopt; }
};

} // namespace tindrel
