#pragma once

// The tray icon's menu and click handling, the popover it opens, and hide-on-close for the settings and activity
// windows. Uses the application handle, the timer commands, the menu-bar pet and the window modules it opens.

#include "framework/app_handle.h"
#include "framework/guarded.h"
#include "framework/native_desktop.h"
#include "framework/result.h"
#include "framework/tray.h"
#include "timer/clock.h"
#include "window/pet/pet.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tindrel::window::tray {

// The tray icon's menu and handlers, and the popover window that a left click on the icon toggles.

inline constexpr std::string_view POPOVER_LABEL = "popover";
inline constexpr std::string_view POPOVER_URL = "index.html?window=popover";
inline constexpr std::string_view POPOVER_TITLE = "Tindrel Timer";
inline constexpr Size POPOVER_INNER_SIZE { 320, 365 };

inline constexpr std::chrono::milliseconds TRAY_CLICK_DEBOUNCE { 150 };
inline constexpr std::chrono::seconds POPOVER_RECLICK_WINDOW { 2 };
inline constexpr double POPOVER_RECLICK_DISTANCE = 128;
inline constexpr std::chrono::milliseconds POPOVER_FOCUS_LOSS_GRACE { 250 };
inline constexpr double PLACEMENT_TOLERANCE_ICON_SIDES = 4;
inline constexpr double PLACEMENT_MIN_TOLERANCE = 96;

// The last time the click handler showed the popover: the click's position in physical pixels.
struct PopoverShow {
    double click_x { 0 };
    double click_y { 0 };
    timer::MonotonicInstant at;
};

using LastTrayClickAt = Guarded<std::optional<timer::MonotonicInstant>>;
using LastPopoverShow = Guarded<std::optional<PopoverShow>>;

// When the last accepted left click arrived, and when the popover was last shown by a click.
// Both start empty and are only ever overwritten.
inline LastTrayClickAt LAST_TRAY_CLICK_AT;
inline LastPopoverShow LAST_POPOVER_SHOW;

// What the tray handlers read: the clocks, the settings and the two click records. Start-up uses
// the real ones; tests hand in their own.
struct TrayServices {
    timer::MonotonicNow now { timer::system_monotonic_now() };
    pet::WallClockMs wall_now_ms { pet::wall_clock_ms };
    pet::SettingsReader read_settings;
    LastTrayClickAt* last_click_at { &LAST_TRAY_CLICK_AT };
    LastPopoverShow* last_popover_show { &LAST_POPOVER_SHOW };
};

// The handlers' services as the running program uses them: real clocks and the settings file.
TrayServices system_tray_services();

// The tray menu, top to bottom.
std::vector<MenuItem> tray_menu_items();

// Makes the settings and activity windows hide on close, then gives the tray icon its menu and its
// two handlers. Without a tray icon it succeeds and installs nothing; a failed menu is answered.
Result<void> setup_tray(AppHandle& app, TrayServices services);

// Performs the menu item's action; every result and error is dropped, unknown ids do nothing.
void handle_tray_menu_event(AppHandle& app, std::string_view id);

// A left-button release on the icon (after the debounce) makes the pets happy and toggles the
// popover, building it on first use; every other tray event is ignored.
void handle_tray_click(AppHandle& app, TrayEvent const& event, TrayServices const& services);

// The popover as it is built on the first accepted click.
WindowConfig popover_window_config();
Result<std::shared_ptr<Window>> create_popover_window(AppHandle& app);

// Hides the popover when it loses focus, unless it was shown less than 250 ms ago.
void register_hide_popover_on_focus_loss(Window& popover, TrayServices const& services);
bool should_ignore_recent_popover_focus_loss(LastPopoverShow& last_show, timer::MonotonicInstant now);

// The screen edge whose panel holds the tray icon.
enum class PanelEdge { Top, Bottom, Left, Right };

// The panel edge for a point on the icon, in top-down coordinates: the side of the work area the point
// lies beyond (above and below first), else the edge of the screen nearest to it.
PanelEdge panel_edge(Rect screen, Rect work_area, Point point);

// Where the popover goes without the native placement: logical points, top-down desktop coordinates,
// hanging from the work area's edge at the panel of the monitor under the click (at the top: right under
// the panel, centred on the click).
Point popover_fallback_position(AppHandle& app, TrayEvent const& click);

// Hangs the popover from the panel's edge of the visible frame of the screen under the pointer: at the
// top or bottom centred on the pointer, at the left or right level with it, kept inside that frame.
// Main thread only; answers whether it was placed.
bool place_popover_under_pointer(NativeDesktop& desktop, Window& popover);

// What the program does when the tray comes or goes: without a tray it says so on one line and shows
// the popover as an ordinary window (closing it ends the program); once a tray shows the icon, the
// window becomes the popover again and hides.
void follow_tray_host(AppHandle& app, TrayHost host, TrayServices const& services);

inline constexpr std::string_view NO_TRAY_MESSAGE
    = "no system tray found: Tindrel shows its timer in a window and moves to the tray when one appears";

} // namespace tindrel::window::tray
