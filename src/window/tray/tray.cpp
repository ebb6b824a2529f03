#include "window/tray/tray.h"

#include "timer/commands.h"
#include "window/activity/activity.h"
#include "window/settings/settings_store.h"
#include "window/settings/settings_window.h"
#include "window/tray/hide_on_close.h"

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

} // namespace

TrayServices system_tray_services()
{
    TrayServices services;
    services.read_settings = [](AppHandle& app) { return settings::load_app_settings(app); };
    return services;
}

std::vector<MenuItem> tray_menu_items()
{
    return {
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

    auto const items = tray_menu_items();
    auto tray = app.tray(pet::MENU_BAR_TRAY_ID);
    if (!tray)
        return {}; // no tray on this desktop: the program runs without a menu
    if (auto menu = tray->set_menu(items); !menu)
        return menu;
    // The tray belongs to the application and never outlives it, so the handlers hold it by reference.
    tray->on_menu_event([&app](std::string const& id) { handle_tray_menu_event(app, id); });
    tray->on_tray_event(
        [&app, services = std::move(services)](TrayEvent const& event) { handle_tray_click(app, event, services); });
    return {};
}

void handle_tray_menu_event(AppHandle& app, std::string_view id)
{
    // Results and errors are dropped: the pages learn of a timer change through `timer:tick`.
    if (id == TIMER_START_ID)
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
    popover.on_window_event([&popover, now = services.now, last_show = services.last_popover_show](WindowEvent& event) {
        if (event.kind != WindowEventKind::Unfocused)
            return;
        if (should_ignore_recent_popover_focus_loss(*last_show, now()))
            return;
        (void)popover.hide();
    });
}

Point popover_fallback_position(AppHandle& app, TrayEvent const& click)
{
    auto const monitor = popover_monitor(app, click);
    double const s = monitor ? monitor->scale_factor : 1.0;
    double const width = std::round(POPOVER_INNER_SIZE.width * s) / s;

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

    Point position;
    if (monitor) {
        double const work_x = monitor->work_x / s;
        double const work_y = monitor->work_y / s;
        double const work_width = monitor->work_width / s;
        if (work_x <= click_x && click_x <= work_x + work_width)
            anchor = click_x;
        double const max_x = work_x + work_width - width;
        position = max_x < work_x ? Point { work_x, work_y }
                                  : Point { std::clamp(anchor - width / 2, work_x, max_x), work_y };
    } else {
        position = { anchor - width / 2, icon_y + icon_height };
    }
    return { std::round(position.x), std::round(position.y) };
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
    double const right_limit = visible.x + visible.width - frame->width;
    double const x
        = right_limit < visible.x ? visible.x : std::clamp(pointer.x - frame->width / 2, visible.x, right_limit);
    popover.set_native_top_left({ x, visible.y + visible.height });
    return true;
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
    if (visible && *visible) {
        if (!popover_stays_open(*services.last_popover_show, event, services.now()))
            (void)popover->hide();
        return;
    }

    Point const fallback = popover_fallback_position(app, event);
    bool const placed = place_popover_under_pointer(app.native_desktop(), *popover);
    record_popover_show(*services.last_popover_show, event, services.now());
    // Failures of the placement and presentation are dropped: the click reports nothing.
    if (!placed)
        (void)popover->set_position(fallback);
    (void)popover->set_always_on_top(true);
    (void)popover->show();
    (void)popover->set_focus();
}

} // namespace tindrel::window::tray
