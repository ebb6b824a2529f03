#include "window/tray/tray.h"

#include "framework/diagnostics.h"
#include "timer/commands.h"
#include "window/activity/activity.h"
#include "window/settings/settings_store.h"
#include "window/settings/settings_window.h"
#include "window/tray/hide_on_close.h"
#include "window/tray/popover_request.h"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace tindrel::window::tray {

namespace {

constexpr std::string_view TIMER_START_ID = "timer-start";
constexpr std::string_view TIMER_PAUSE_ID = "timer-pause";
constexpr std::string_view TIMER_RESET_ID = "timer-reset";
constexpr std::string_view TIMER_SKIP_ID = "timer-skip";
constexpr std::string_view ACTIVITY_OPEN_ID = "activity-open";
constexpr std::string_view SETTINGS_OPEN_ID = "settings-open";
constexpr std::string_view APP_QUIT_ID = "app-quit";

bool is_left_release(TrayEvent const& event)
{
    return event.kind == TrayEventKind::Click && event.button == MouseButton::Left
        && event.button_state == MouseButtonState::Up;
}

// Answers whether the click passes the debounce, and records it when it does. A poisoned record
// switches the debounce off: the click goes on and nothing is stored.
bool accept_after_debounce(LastTrayClickAt& last_click_at, timer::MonotonicInstant now)
{
    auto last = last_click_at.lock();
    if (last.poisoned())
        return true;
    // The stored instant stays when a click is dropped, so a burst is measured from its first click.
    if (*last && now - **last < TRAY_CLICK_DEBOUNCE)
        return false;
    *last = now;
    return true;
}

bool popover_stays_open(LastPopoverShow& last_show, TrayEvent const& click, timer::MonotonicInstant now)
{
    auto show = last_show.lock();
    if (show.poisoned() || !*show)
        return false;
    auto const elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - (*show)->at);
    return elapsed < POPOVER_RECLICK_WINDOW && std::abs(click.x - (*show)->click_x) <= POPOVER_RECLICK_DISTANCE
        && std::abs(click.y - (*show)->click_y) <= POPOVER_RECLICK_DISTANCE;
}

void record_popover_show(LastPopoverShow& last_show, TrayEvent const& click, timer::MonotonicInstant now)
{
    auto show = last_show.lock();
    if (show.poisoned())
        return; // nothing is recorded: every later click on the open popover hides it
    *show = PopoverShow { click.x, click.y, now };
}

std::optional<Monitor> found(Result<std::optional<Monitor>> const& query) { return query ? *query : std::nullopt; }

// The monitor under the click, else under the icon's centre, else the primary one.
std::optional<Monitor> popover_monitor(AppHandle& app, TrayEvent const& click)
{
    if (auto monitor = found(app.monitor_from_point(click.x, click.y)))
        return monitor;
    double const centre_x = click.icon_x + click.icon_width / 2;
    double const centre_y = click.icon_y + click.icon_height / 2;
    if (auto monitor = found(app.monitor_from_point(centre_x, centre_y)))
        return monitor;
    return found(app.primary_monitor());
}

// AppKit's y-up rectangles and points mirrored to top-down ones, for the edge rule.
Rect top_down(Rect r) { return { r.x, -(r.y + r.height), r.width, r.height }; }

// Where a side of the popover goes along an edge: centred on the anchor and kept inside [low, high];
// at `low` when the room is smaller than the popover.
double along_edge(double anchor, double extent, double low, double high)
{
    double const max = high - extent;
    return max < low ? low : std::clamp(anchor - extent / 2, low, max);
}

} // namespace

PanelEdge panel_edge(Rect screen, Rect work_area, Point point)
{
    if (point.y < work_area.y)
        return PanelEdge::Top;
    if (point.y >= work_area.y + work_area.height)
        return PanelEdge::Bottom;
    if (point.x < work_area.x)
        return PanelEdge::Left;
    if (point.x >= work_area.x + work_area.width)
        return PanelEdge::Right;
    // A panel that reserves no room (or a host that reports a point inside it): the nearest screen edge.
    std::pair<double, PanelEdge> const distances[] = {
        { point.y - screen.y, PanelEdge::Top },
        { screen.y + screen.height - point.y, PanelEdge::Bottom },
        { point.x - screen.x, PanelEdge::Left },
        { screen.x + screen.width - point.x, PanelEdge::Right },
    };
    return std::ranges::min(distances, {}, &std::pair<double, PanelEdge>::first).second;
}

TrayServices system_tray_services()
{
    TrayServices services;
    services.read_settings = [](AppHandle& app) { return settings::load_app_settings(app); };
    return services;
}

TrayMenuLanguage tray_menu_language(settings::AppLanguage language, std::vector<std::string> const& preferred_languages)
{
    // The same choice as the pages' and the desktop pet's bubble make.
    return settings::speaks_chinese(language, preferred_languages) ? TrayMenuLanguage::Chinese
                                                                   : TrayMenuLanguage::English;
}

std::vector<MenuItem> tray_menu_items(TrayMenuLanguage language)
{
    std::string_view const open_text
        = language == TrayMenuLanguage::Chinese ? POPOVER_OPEN_TEXT_CHINESE : POPOVER_OPEN_TEXT;
    return {
        MenuItem::item(std::string(POPOVER_OPEN_ID), std::string(open_text)),
        MenuItem::make_separator(),
        MenuItem::item(std::string(TIMER_START_ID), "Start"),
        MenuItem::item(std::string(TIMER_PAUSE_ID), "Pause"),
        MenuItem::item(std::string(TIMER_RESET_ID), "Reset"),
        MenuItem::item(std::string(TIMER_SKIP_ID), "Skip"),
        MenuItem::make_separator(),
        MenuItem::item(std::string(ACTIVITY_OPEN_ID), "Activity"),
        MenuItem::item(std::string(SETTINGS_OPEN_ID), "Settings"),
        MenuItem::item(std::string(APP_QUIT_ID), "Quit"),
    };
}

Result<void> setup_tray(AppHandle& app, TrayServices services)
{
    register_hide_on_close(app, "settings");
    register_hide_on_close(app, "activity");

    auto tray = app.tray(pet::MENU_BAR_TRAY_ID);
    if (!tray)
        return {}; // no tray on this desktop: the program runs without a menu
    // Unreadable settings leave the language to follow the system, as the pages do.
    auto const settings = services.read_settings ? services.read_settings(app) : Result<settings::AppSettings>();
    auto const language = settings ? settings->language : settings::AppLanguage::System;
    auto const items = tray_menu_items(tray_menu_language(language, app.native_desktop().preferred_languages()));
    if (auto menu = tray->set_menu(items); !menu)
        return menu;
    // The tray belongs to the application and never outlives it, so the handlers hold it by reference.
    tray->on_menu_event([&app, services](std::string const& id) { handle_tray_menu_event(app, id, services); });
    tray->on_tray_event([&app, services](TrayEvent const& event) { handle_tray_click(app, event, services); });
    // A desktop without a tray still gets the timer, as a window, until a tray appears.
    tray->on_host_changed([&app, services](TrayHost host) { follow_tray_host(app, host, services); });
    if (tray->host() == TrayHost::None)
        follow_tray_host(app, TrayHost::None, services);
    return {};
}

void apply_tray_menu_language(AppHandle& app, settings::AppLanguage language)
{
    auto tray = app.tray(pet::MENU_BAR_TRAY_ID);
    if (!tray)
        return;
    // A failed menu keeps the texts it had; nothing else depends on them.
    (void)tray->set_menu(tray_menu_items(tray_menu_language(language, app.native_desktop().preferred_languages())));
}

void handle_tray_menu_event(AppHandle& app, std::string_view id)
{
    handle_tray_menu_event(app, id, system_tray_services());
}

void handle_tray_menu_event(AppHandle& app, std::string_view id, TrayServices const& services)
{
    // Results and errors are dropped: the pages learn of a timer change through `timer:tick`.
    if (id == POPOVER_OPEN_ID)
        show_popover_on_request(app, services);
    else if (id == TIMER_START_ID)
        (void)timer::timer_start(app, app.timer_state());
    else if (id == TIMER_PAUSE_ID)
        (void)timer::timer_pause(app, app.timer_state());
    else if (id == TIMER_RESET_ID)
        (void)timer::timer_reset(app, app.timer_state());
    else if (id == TIMER_SKIP_ID)
        (void)timer::timer_skip(app, app.timer_state());
    else if (id == ACTIVITY_OPEN_ID)
        (void)activity::activity_open(app);
    else if (id == SETTINGS_OPEN_ID)
        (void)settings::settings_open(app);
    else if (id == APP_QUIT_ID)
        app.exit(0);
}

WindowConfig popover_window_config()
{
    WindowConfig config;
    config.label = std::string(POPOVER_LABEL);
    config.url = std::string(POPOVER_URL);
    config.title = std::string(POPOVER_TITLE);
    config.inner_size = POPOVER_INNER_SIZE;
    config.resizable = false;
    config.visible = false;
    config.decorations = false;
    config.always_on_top = true;
    config.skip_taskbar = true;
    config.reports_escape = true;
    return config;
}

Result<std::shared_ptr<Window>> create_popover_window(AppHandle& app)
{
    return app.create_window(popover_window_config());
}

bool should_ignore_recent_popover_focus_loss(LastPopoverShow& last_show, timer::MonotonicInstant now)
{
    auto show = last_show.lock();
    if (show.poisoned() || !*show)
        return false;
    return now - (*show)->at < POPOVER_FOCUS_LOSS_GRACE;
}

void register_hide_popover_on_focus_loss(Window& popover, TrayServices const& services)
{
    // The popover is never destroyed and owns this handler, so the reference stays valid.
    popover.on_window_event([&popover, now = services.now, last_show = services.last_popover_show,
                                watch = services.press_watch](WindowEvent& event) {
        // A standalone popover is an ordinary window: it stays when another window takes the focus.
        if (popover.is_standalone())
            return;
        if (event.kind == WindowEventKind::EscapePressed) {
            stop_watching_presses(*watch);
            (void)popover.hide();
            return;
        }
        if (event.kind != WindowEventKind::Unfocused)
            return;
        if (should_ignore_recent_popover_focus_loss(*last_show, now()))
            return;
        stop_watching_presses(*watch);
        (void)popover.hide();
    });
}

void stop_watching_presses(PopoverPressWatch& watch)
{
    if (!watch.desktop)
        return;
    for (auto* id : { &watch.outside, &watch.inside }) {
        if (*id)
            watch.desktop->remove_monitor(**id);
        id->reset();
    }
}

void watch_presses_around_popover(NativeDesktop& desktop, Window& popover, TrayServices const& services)
{
    auto const& watch = services.press_watch;
    if (!watch)
        return;
    stop_watching_presses(*watch);
    watch->desktop = &desktop;
    // The popover is never destroyed, and the monitors go before the watch does.
    auto const hide_at_press = [&popover, watch = std::weak_ptr(watch), now = services.now] {
        auto held = watch.lock();
        if (!held)
            return;
        stop_watching_presses(*held);
        auto const visible = popover.is_visible();
        if (!visible || !*visible || popover.is_standalone())
            return;
        (void)popover.hide();
        held->hid_at = now();
    };
    watch->outside = desktop.add_global_mouse_down_monitor(hide_at_press);
    watch->inside
        = desktop.add_local_mouse_down_monitor_with_window([&popover, hide_at_press](NativeWindowNumber pressed) {
              if (popover.native_window_number() != pressed)
                  hide_at_press(); // a press on the popover itself is its own
          });
}

Point popover_fallback_position(AppHandle& app, TrayEvent const& click)
{
    auto const monitor = popover_monitor(app, click);
    double const s = monitor ? monitor->scale_factor : 1.0;
    double const width = std::round(POPOVER_INNER_SIZE.width * s) / s;
    double const height = std::round(POPOVER_INNER_SIZE.height * s) / s;

    double const click_x = click.x / s;
    double const click_y = click.y / s;
    double const icon_x = click.icon_x / s;
    double const icon_y = click.icon_y / s;
    double const icon_width = click.icon_width / s;
    double const icon_height = click.icon_height / s;
    double const icon_centre_x = icon_x + icon_width / 2;
    double const icon_centre_y = icon_y + icon_height / 2;

    double const tolerance
        = std::max(PLACEMENT_TOLERANCE_ICON_SIDES * std::max(icon_width, icon_height), PLACEMENT_MIN_TOLERANCE);
    bool const click_near_icon
        = std::abs(click_x - icon_centre_x) <= tolerance && std::abs(click_y - icon_centre_y) <= tolerance;
    double anchor = click_near_icon ? click_x : icon_centre_x;
    double anchor_y = click_near_icon ? click_y : icon_centre_y;

    Point position;
    if (monitor) {
        Rect const work { monitor->work_x / s, monitor->work_y / s, monitor->work_width / s, monitor->work_height / s };
        Rect const screen { monitor->x / s, monitor->y / s, monitor->width / s, monitor->height / s };
        // The icon tells best where the panel is; a tray that reports no icon leaves the click.
        bool const has_icon = icon_width > 0 && icon_height > 0;
        Point const on_panel = has_icon ? Point { icon_centre_x, icon_centre_y } : Point { click_x, click_y };
        PanelEdge const edge = panel_edge(screen, work, on_panel);
        if (edge == PanelEdge::Top || edge == PanelEdge::Bottom) {
            if (work.x <= click_x && click_x <= work.x + work.width)
                anchor = click_x;
            double const y = edge == PanelEdge::Top ? work.y : std::max(work.y, work.y + work.height - height);
            position = { along_edge(anchor, width, work.x, work.x + work.width), y };
        } else {
            if (work.y <= click_y && click_y <= work.y + work.height)
                anchor_y = click_y;
            double const x = edge == PanelEdge::Left ? work.x : std::max(work.x, work.x + work.width - width);
            position = { x, along_edge(anchor_y, height, work.y, work.y + work.height) };
        }
    } else {
        position = { anchor - width / 2, icon_y + icon_height };
    }
    return { std::round(position.x), std::round(position.y) };
}

Point popover_tray_corner_position(AppHandle& app)
{
    auto const monitor = found(app.primary_monitor());
    if (!monitor)
        return { 0, 0 };
    double const s = monitor->scale_factor > 0 ? monitor->scale_factor : 1.0;
    double const width = std::round(POPOVER_INNER_SIZE.width * s) / s;
    double const height = std::round(POPOVER_INNER_SIZE.height * s) / s;
    Rect const work { monitor->work_x / s, monitor->work_y / s, monitor->work_width / s, monitor->work_height / s };
    Rect const screen { monitor->x / s, monitor->y / s, monitor->width / s, monitor->height / s };

    std::pair<double, PanelEdge> const room[] = {
        { work.y - screen.y, PanelEdge::Top },
        { screen.y + screen.height - (work.y + work.height), PanelEdge::Bottom },
        { work.x - screen.x, PanelEdge::Left },
        { screen.x + screen.width - (work.x + work.width), PanelEdge::Right },
    };
    // The first of equal sides wins: the top when no panel reserves room.
    PanelEdge const edge = std::ranges::max(room, std::ranges::less {}, &std::pair<double, PanelEdge>::first).second;
    double const right = std::max(work.x, work.x + work.width - width);
    double const bottom = std::max(work.y, work.y + work.height - height);
    Point position;
    switch (edge) {
    case PanelEdge::Top:
        position = { right, work.y };
        break;
    case PanelEdge::Bottom:
    case PanelEdge::Right:
        position = { right, bottom };
        break;
    case PanelEdge::Left:
        position = { work.x, bottom };
        break;
    }
    return { std::round(position.x), std::round(position.y) };
}

void place_popover_at_tray(AppHandle& app, Window& popover)
{
    auto tray = app.tray(pet::MENU_BAR_TRAY_ID);
    auto const icon = tray ? tray->icon_position() : std::nullopt;
    // A failure leaves the popover where it was; nothing reports it.
    (void)popover.set_position(icon ? popover_fallback_position(app, *icon) : popover_tray_corner_position(app));
}

bool place_popover_under_pointer(NativeDesktop& desktop, Window& popover)
{
    if (!desktop.is_main_thread())
        return false;
    Point const pointer = desktop.mouse_location();
    auto const screens = desktop.screens();
    auto const screen = std::ranges::find_if(screens, [&](Screen const& s) { return s.frame.contains(pointer); });
    if (screen == screens.end())
        return false;
    auto const frame = popover.native_frame();
    if (!frame)
        return false;
    Rect const& visible = screen->visible_frame;
    PanelEdge const edge = panel_edge(top_down(screen->frame), top_down(visible), Point { pointer.x, -pointer.y });
    Point top_left;
    if (edge == PanelEdge::Top || edge == PanelEdge::Bottom) {
        double const x = along_edge(pointer.x, frame->width, visible.x, visible.x + visible.width);
        double const y = edge == PanelEdge::Top ? visible.y + visible.height
                                                : std::min(visible.y + frame->height, visible.y + visible.height);
        top_left = { x, y };
    } else {
        // Level with the pointer: the frame's bottom edge goes along the visible frame's height.
        double const bottom = along_edge(pointer.y, frame->height, visible.y, visible.y + visible.height);
        double const x
            = edge == PanelEdge::Left ? visible.x : std::max(visible.x, visible.x + visible.width - frame->width);
        top_left = { x, std::min(bottom + frame->height, visible.y + visible.height) };
    }
    popover.set_native_top_left(top_left);
    return true;
}

void follow_tray_host(AppHandle& app, TrayHost host, TrayServices const& services)
{
    auto popover = app.window(POPOVER_LABEL);
    if (host != TrayHost::None) {
        // The icon is in a tray now: the window becomes the popover again, until the next click.
        if (popover && popover->is_standalone()) {
            (void)popover->set_standalone(false);
            (void)popover->hide();
        }
        return;
    }
    print_error_line(NO_TRAY_MESSAGE);
    if (!popover) {
        auto created = create_popover_window(app);
        if (!created) {
            print_error_line_quoting("the timer window could not be built: {}", { created.error() });
            return;
        }
        popover = std::move(*created);
        register_hide_popover_on_focus_loss(*popover, services);
    }
    if (!popover->is_standalone()) {
        // Without a tray this window is the program: closing it ends the program, as Quit would.
        popover->on_window_event([&app, &window = *popover](WindowEvent& event) {
            if (event.kind == WindowEventKind::CloseRequested && window.is_standalone())
                app.exit(0);
        });
    }
    (void)popover->set_standalone(true);
    if (auto primary = app.primary_monitor(); primary && *primary) {
        double const s = (*primary)->scale_factor;
        Rect const work { (*primary)->work_x / s, (*primary)->work_y / s, (*primary)->work_width / s,
            (*primary)->work_height / s };
        (void)popover->set_position(
            { std::round(along_edge(work.x + work.width / 2, POPOVER_INNER_SIZE.width, work.x, work.x + work.width)),
                std::round(
                    along_edge(work.y + work.height / 2, POPOVER_INNER_SIZE.height, work.y, work.y + work.height)) });
    }
    (void)popover->show();
    (void)popover->set_focus();
}

void handle_tray_click(AppHandle& app, TrayEvent const& event, TrayServices const& services)
{
    if (!is_left_release(event))
        return;
    if (!accept_after_debounce(*services.last_click_at, services.now()))
        return;

    pet::trigger_menu_bar_pet_happy(app, services.read_settings, services.wall_now_ms());

    auto popover = app.window(POPOVER_LABEL);
    if (!popover) {
        auto created = create_popover_window(app);
        if (!created)
            return; // nothing to show; the pets were made happy all the same
        popover = std::move(*created);
        register_hide_popover_on_focus_loss(*popover, services);
    }

    auto const visible = popover->is_visible();
    bool const shown = visible && *visible;
    // The press of this very click (on the icon, outside the popover) may have hidden the popover just now.
    PopoverPressWatch* const watch = services.press_watch.get();
    bool const hidden_by_its_press
        = !shown && watch && watch->hid_at && services.now() - *watch->hid_at < POPOVER_PRESS_CLICK_WINDOW;
    if (watch)
        watch->hid_at.reset();
    if (shown || hidden_by_its_press) {
        bool const stays = popover_stays_open(*services.last_popover_show, event, services.now());
        if (shown && !stays) {
            if (watch)
                stop_watching_presses(*watch);
            (void)popover->hide();
        } else if (!shown && stays) {
            (void)popover->show();
            (void)popover->set_focus();
            watch_presses_around_popover(app.native_desktop(), *popover, services);
        }
        return;
    }

    Point const fallback = popover_fallback_position(app, event);
    // Where the host says the click was beats the pointer, which XWayland knows only over the program's own windows.
    bool const placed = !event.position_from_host && place_popover_under_pointer(app.native_desktop(), *popover);
    record_popover_show(*services.last_popover_show, event, services.now());
    // Failures of the placement and presentation are dropped: the click reports nothing.
    if (!placed)
        (void)popover->set_position(fallback);
    (void)popover->set_always_on_top(true);
    (void)popover->show();
    (void)popover->set_focus();
    watch_presses_around_popover(app.native_desktop(), *popover, services);
}

} // namespace tindrel::window::tray
