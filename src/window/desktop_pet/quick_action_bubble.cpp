/*
 * Shows one reusable panel with a timer button over the desktop pet and takes it down again. A
 * request advances the shared generation counter, draws the button's two pictures and gives the
 * same number to the button's target, the mouse monitors and a sleeping thread. The first of these
 * to finish advances the counter by compare-and-exchange, so the later ones find another number
 * and leave a newer showing alone. The bubble sits in thread-local storage, which is why the
 * sleeping thread posts its closing step instead of touching the panel.
 */
#include "window/desktop_pet/quick_action_bubble.h"

#include "framework/diagnostics.h"
#include "timer/commands.h"
#include "window/desktop_pet/desktop_pet.h"
#include "window/settings/settings_store.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <thread>

namespace tindrel::window::desktop_pet {

namespace {

// The one bubble of the main thread, reused by every showing.
thread_local std::optional<NativeDesktopQuickActionBubble> NATIVE_DESKTOP_QUICK_ACTION_BUBBLE;

// Views into string literals, so a label handed out stays valid for the whole run.
struct Labels {
    std::string_view english;
    std::string_view chinese;
};

// Indexed by the numeric value of the status, so the rows must keep the enum's order; value 3
// gives START BREAK.
constexpr std::array<Labels, 6> LABELS { {
    { "START FOCUS", "开始专注" },
    { "RESUME FOCUS", "继续专注" },
    { "PAUSE FOCUS", "暂停专注" },
    { "START BREAK", "开始休息" },
    { "RESUME BREAK", "继续休息" },
    { "PAUSE BREAK", "暂停休息" },
} };

// Lets one holder of the current number through. With the counter at 7, the first caller holding 7
// moves it to 8 and gets true; a second one holding 7 gets false, as does one holding 6.
bool advance_if_current(uint64_t generation)
{
    uint64_t expected = generation;
    return NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.compare_exchange_strong(
        expected, generation + 1, std::memory_order_acq_rel);
}

void close_bubble(NativeDesktopQuickActionBubble& bubble)
{
    // Monitors go first, so no press is reported for a panel already taken off screen. The panel
    // object stays for the next showing.
    remove_quick_action_mouse_monitors(bubble);
    bubble.panel->order_out();
}

} // namespace

std::string_view quick_action_label(QuickActionStatus status, bool chinese)
{
    auto const index = static_cast<size_t>(status);
    // A status outside the table falls back to row 0, START FOCUS, rather than reading past the
    // end.
    Labels const& labels = LABELS[index < LABELS.size() ? index : 0];
    return chinese ? labels.chinese : labels.english;
}

NativeDesktopQuickActionBubble* native_desktop_quick_action_bubble()
{
    // Points into the calling thread's own slot: another thread would get nullptr, and a reset
    // leaves an earlier pointer dangling.
    return NATIVE_DESKTOP_QUICK_ACTION_BUBBLE ? &*NATIVE_DESKTOP_QUICK_ACTION_BUBBLE : nullptr;
}

void request_native_desktop_pet_quick_action(AppHandle& app)
{
    // The refusals come before the counter moves, so an ignored click leaves an open bubble's
    // generation current and its dismissal working.
    if (NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load(std::memory_order_acquire)
        || !NATIVE_DESKTOP_PET_VISIBLE.load(std::memory_order_acquire))
        return;
    auto snapshot = timer::current_managed_timer_snapshot(app);
    if (!snapshot)
        return;
    // These stand when the settings cannot be read: a failed load changes the look, not whether
    // the bubble appears.
    settings::AppLanguage language = settings::AppLanguage::System;
    settings::PixelTheme theme = settings::PixelTheme::Tomato;
    if (auto settings = settings::load_app_settings(app)) {
        language = settings->language;
        theme = settings->pixel_theme;
    }
    QuickActionStatus const status = quick_action_status_for(*snapshot);
    // fetch_add returns the old value, hence the + 1: from 7 the counter goes to 8 and this
    // showing holds 8. A dismissal still asleep with 7 then fails its exchange.
    uint64_t const generation = NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.fetch_add(1, std::memory_order_acq_rel) + 1;
    show_native_desktop_pet_quick_action_bubble(app, status, language, theme, generation);
    // Started even when nothing was shown: its step then only advances a generation nobody holds.
    if (auto handle = app.weak_from_this().lock())
        quick_action_dismissal_starter()(std::move(handle), generation);
}

void show_native_desktop_pet_quick_action_bubble(AppHandle& app, QuickActionStatus status,
    settings::AppLanguage language, settings::PixelTheme theme, uint64_t generation)
{
    NativeDesktop& desktop = app.native_desktop();
    NativeDesktopSurface* pet = native_desktop_surface();
    if (!pet)
        return;
    Rect const f = pet->panel->frame();
    // The pet's centre picks the screen, so a pet straddling two screens gets its bubble on the
    // one that holds its middle.
    auto screen = screen_containing_point(desktop, f.x + f.width / 2, f.y + f.height / 2);
    if (!screen)
        return;
    Rect const v = screen->visible_frame;
    // The screen goes in as left, bottom, right and top edges. AppKit's y grows upward, so f.y +
    // f.height is the pet's top edge.
    QuickActionBubblePlacement const placement
        = desktop_pet_quick_action_bubble_placement(v.x, v.y, v.x + v.width, v.y + v.height, f.x, f.y + f.height);

    // Both pictures are made before the existing bubble is touched, so a failed one leaves it as
    // it was.
    auto normal = ns_image_from_frame(
        desktop, render_desktop_pet_quick_action_status_tag(theme, status, false, placement.tail_x));
    auto pressed = ns_image_from_frame(
        desktop, render_desktop_pet_quick_action_status_tag(theme, status, true, placement.tail_x));
    if (!normal || !pressed)
        return;

    bool const chinese = settings::speaks_chinese(language, desktop.preferred_languages());
    std::string_view const label = quick_action_label(status, chinese);

    // The panel is created at the first showing and reused afterwards. If creation fails the slot
    // stays empty and the next request tries again.
    if (!NATIVE_DESKTOP_QUICK_ACTION_BUBBLE) {
        auto created = create_native_desktop_pet_quick_action_bubble(desktop, *normal);
        if (!created)
            return;
        NATIVE_DESKTOP_QUICK_ACTION_BUBBLE = std::move(created);
    }
    NativeDesktopQuickActionBubble& bubble = *NATIVE_DESKTOP_QUICK_ACTION_BUBBLE;
    // The last showing's monitors carry its old generation. Their ids are about to be overwritten,
    // and without them the monitors could not be removed.
    remove_quick_action_mouse_monitors(bubble);
    bubble.target = { generation, status };

    set_quick_action_button_title(bubble.button, label);
    // Creation took its own copy of the normal picture, so it can be moved from here on either
    // path.
    bubble.button.image = std::move(*normal);
    bubble.button.pressed_image = std::move(*pressed);
    // The action reads the target when pressed, so the press acts for the showing it was made on.
    bubble.panel->set_button(bubble.button, [] {
        if (NATIVE_DESKTOP_QUICK_ACTION_BUBBLE)
            perform_quick_action(NATIVE_DESKTOP_QUICK_ACTION_BUBBLE->target);
    });

    // Placed before it is ordered front, so a reused panel does not appear at its old spot first.
    bubble.panel->set_frame_top_left({ placement.x, placement.top });
    bubble.panel->order_front();
    install_quick_action_mouse_monitors(bubble, generation);
}

std::optional<NativeDesktopQuickActionBubble> create_native_desktop_pet_quick_action_bubble(
    NativeDesktop& desktop, RgbaFrame const& normal_picture)
{
    if (!desktop.is_main_thread())
        return std::nullopt;
    PanelConfig config;
    config.content_rect = { 0, 0, QUICK_ACTION_BUBBLE_WIDTH, QUICK_ACTION_BUBBLE_HEIGHT };
    config.level = QUICK_ACTION_BUBBLE_LEVEL;
    // The panel has to receive the mouse, or its button could not be pressed.
    config.ignores_mouse_events = false;
    config.has_shadow = false;
    auto panel = desktop.create_panel(config);
    if (!panel)
        return std::nullopt;

    NativeDesktopQuickActionBubble bubble;
    bubble.button.image = normal_picture;
    bubble.button.pressed_image = normal_picture;
    bubble.button.font_size = QUICK_ACTION_TITLE_FONT_SIZE;
    bubble.button.title_color = QUICK_ACTION_TITLE_COLOR;
    // The action captures nothing and looks the bubble up when pressed: the local here is moved
    // out to the caller, and a captured reference to it would dangle.
    panel->set_button(bubble.button, [] {
        if (NATIVE_DESKTOP_QUICK_ACTION_BUBBLE)
            perform_quick_action(NATIVE_DESKTOP_QUICK_ACTION_BUBBLE->target);
    });
    bubble.panel = std::move(panel);
    bubble.desktop = &desktop;
    return bubble;
}

void set_quick_action_button_title(NativeButton& button, std::string_view label)
{
    // Builds the whole title anew each time, so the label must come without the prefix and
    // repeated calls do not stack it.
    button.title = std::string(QUICK_ACTION_TITLE_PREFIX) + std::string(label);
    button.title_baseline_offset = QUICK_ACTION_TITLE_BASELINE_OFFSET;
}

// Overwrites both ids, so earlier monitors must have been removed, and the bubble's desktop and
// panel must be set.
void install_quick_action_mouse_monitors(NativeDesktopQuickActionBubble& bubble, uint64_t generation)
{
    // The desktop's mouse-down monitors report left, right and other presses: the mask 0x200000a.
    NativeDesktop& desktop = *bubble.desktop;
    // A global monitor sees presses going to other applications, a local one those going to this
    // application; both are needed to notice a press outside the bubble.
    bubble.global_monitor = desktop.add_global_mouse_down_monitor(
        [generation] { dismiss_native_desktop_pet_quick_action_if_current(generation); });
    NativeWindowNumber const own = bubble.panel->window_number();
    // A press on the bubble itself goes on to its button; any other window of ours closes it.
    bubble.local_monitor = desktop.add_local_mouse_down_monitor_with_window([generation, own](NativeWindowNumber to) {
        if (to != own)
            dismiss_native_desktop_pet_quick_action_if_current(generation);
    });
}

void remove_quick_action_mouse_monitors(NativeDesktopQuickActionBubble& bubble)
{
    // The exchange empties the id before the removal, so a second call finds nothing to remove.
    if (auto id = std::exchange(bubble.global_monitor, std::nullopt))
        bubble.desktop->remove_monitor(*id);
    if (auto id = std::exchange(bubble.local_monitor, std::nullopt))
        bubble.desktop->remove_monitor(*id);
}

void dismiss_native_desktop_pet_quick_action_if_current(uint64_t generation)
{
    // Belongs on the main thread: elsewhere the number would be spent while that thread's empty
    // slot left the bubble open.
    if (!advance_if_current(generation))
        return;
    if (NATIVE_DESKTOP_QUICK_ACTION_BUBBLE)
        close_bubble(*NATIVE_DESKTOP_QUICK_ACTION_BUBBLE);
}

// Does not advance the counter. A dismissal still holding the current number may therefore close
// the bubble again, which finds no monitor ids left.
void hide_native_desktop_pet_quick_action_bubble()
{
    if (NATIVE_DESKTOP_QUICK_ACTION_BUBBLE)
        close_bubble(*NATIVE_DESKTOP_QUICK_ACTION_BUBBLE);
}

// Takes the target by value, so the generation tested at the end is the pressed showing's even if
// the slot's target changes meanwhile.
void perform_quick_action(QuickActionTargetState target)
{
    if (auto app = native_desktop_pet_app()) {
        auto applied = timer::apply_managed_timer_quick_action(*app, timer_quick_action_for(target.status));
        // A refused action is only logged; the redraw and the closing still follow.
        if (!applied) {
            print_error_line_quoting("desktop pet quick action failed: {}", { applied.error() });
        }
        auto settings = settings::load_app_settings(*app);
        // Redrawn for the new timer state at once; a failed post waits for the next animation tick.
        (void)schedule_native_desktop_pet_update_with_settings(*app, settings ? *settings : settings::AppSettings {});
    }
    // Outside the app check, so the bubble closes even when there was no app to act on.
    if (advance_if_current(target.generation))
        hide_native_desktop_pet_quick_action_bubble();
}

void run_quick_action_dismissal(AppHandle& app, uint64_t generation, pet::Sleeper const& sleep)
{
    sleep(QUICK_ACTION_BUBBLE_LIFETIME);
    // Not posted: the bubble stays until another event closes it.
    (void)app.post([generation] { dismiss_native_desktop_pet_quick_action_if_current(generation); });
}

void start_quick_action_dismissal_thread(AppHandlePtr app, uint64_t generation)
{
    // The closure owns a handle, which keeps the app alive until the sleep and the post are over.
    spawn_pet_thread([app = std::move(app), generation] {
        run_quick_action_dismissal(
            *app, generation, [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); });
    });
}

QuickActionDismissalStarter& quick_action_dismissal_starter()
{
    // Returned by reference from a function-local static, so assigning to the result changes the
    // starter for later requests.
    static QuickActionDismissalStarter starter = start_quick_action_dismissal_thread;
    return starter;
}

void reset_native_desktop_pet_quick_action_bubble()
{
    // Its desktop may be gone already, so the monitors are not asked to go.
    NATIVE_DESKTOP_QUICK_ACTION_BUBBLE.reset();
}

} // namespace tindrel::window::desktop_pet
