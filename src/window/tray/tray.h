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

// The mouse-down monitors that hide the shown popover at a press anywhere but on it (the desktop, another
// program, the shell's panels and menus, the desktop pet), and when such a press last hid it. Main thread only.
struct PopoverPressWatch {
    NativeDesktop* desktop { nullptr };
    std::optional<MouseMonitorId> outside;
    std::optional<MouseMonitorId> inside;
    std::optional<timer::MonotonicInstant> hid_at;
};

// A tray click that comes this soon after a press hid the popover is the click that press began (on the icon):
// it counts as a click on the open popover.
inline constexpr std::chrono::milliseconds POPOVER_PRESS_CLICK_WINDOW { 600 };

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
    std::shared_ptr<PopoverPressWatch> press_watch { std::make_shared<PopoverPressWatch>() };
};

// The handlers' services as the running program uses them: real clocks and the settings file.
TrayServices system_tray_services();

// The language of the tray menu's first item; every other item is in English.
enum class TrayMenuLanguage { English, Chinese };

// The language setting as the menu speaks it: `system` follows the first preferred language.
TrayMenuLanguage tray_menu_language(
    settings::AppLanguage language, std::vector<std::string> const& preferred_languages);

// The tray menu, top to bottom. Its first item opens the popover: where the host opens the menu on a click
// and reports an activation only on a double click, that item is the one click that reaches the timer.
std::vector<MenuItem> tray_menu_items(TrayMenuLanguage language = TrayMenuLanguage::English);

inline constexpr std::string_view POPOVER_OPEN_ID = "popover-open";
inline constexpr std::string_view POPOVER_OPEN_TEXT = "Open Timer";
inline constexpr std::string_view POPOVER_OPEN_TEXT_CHINESE = "打开计时器";

// Gives the tray its menu again, in the language; nothing without a tray, and a failure is dropped (the menu
// keeps its texts).
void apply_tray_menu_language(AppHandle& app, settings::AppLanguage language);

// Makes the settings and activity windows hide on close, then gives the tray icon its menu and its
// two handlers. Without a tray icon it succeeds and installs nothing; a failed menu is answered.
Result<void> setup_tray(AppHandle& app, TrayServices services);

// Performs the menu item's action; every result and error is dropped, unknown ids do nothing.
void handle_tray_menu_event(AppHandle& app, std::string_view id, TrayServices const& services);
void handle_tray_menu_event(AppHandle& app, std::string_view id);

// A left-button release on the icon (after the debounce) makes the pets happy and toggles the
// popover, building it on first use; every other tray event is ignored.
void handle_tray_click(AppHandle& app, TrayEvent const& event, TrayServices const& services);

// The popover as it is built on the first accepted click.
WindowConfig popover_window_config();
Result<std::shared_ptr<Window>> create_popover_window(AppHandle& app);

// Hides the popover when it loses focus, unless it was shown less than 250 ms ago, and at Escape.
void register_hide_popover_on_focus_loss(Window& popover, TrayServices const& services);

// While the popover shows, a press anywhere but on it hides it. Starts the watch (again) for the shown popover;
// the watch ends with the first press that finds the popover hidden or hides it, or when the program hides it.
void watch_presses_around_popover(NativeDesktop& desktop, Window& popover, TrayServices const& services);
void stop_watching_presses(PopoverPressWatch& watch);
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

// Where the popover goes when no click tells where the icon is: at the end of the primary monitor's panel that
// trays sit at (the right end of a panel at the top or bottom, the bottom end of one at the left or right), the
// panel being on the side where the work area leaves the most room, the top when it leaves none. Logical points.
Point popover_tray_corner_position(AppHandle& app);

// Places the popover for an opening that brings no click of its own (the menu item, a second start): at the
// position the tray last knew for its icon, placed as for a click there, else at the panel's corner.
void place_popover_at_tray(AppHandle& app, Window& popover);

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
