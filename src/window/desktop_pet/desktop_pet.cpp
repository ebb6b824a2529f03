#include "window/desktop_pet/desktop_pet.h"

#include "framework/diagnostics.h"
#include "framework/text.h"
#include "timer/commands.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/desktop_pet/quick_action_bubble.h"
#include "window/settings/settings_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>

namespace tindrel::window::desktop_pet {

namespace {

std::atomic<std::shared_ptr<AppHandle>> NATIVE_DESKTOP_PET_APP;

// The main thread's surface; it lives as long as the main thread once the first frame made it.
thread_local std::optional<NativeDesktopSurface> NATIVE_DESKTOP_SURFACE;

settings::AppSettings settings_or_defaults(AppHandle& app)
{
    auto settings = settings::load_app_settings(app);
    return settings ? *settings : settings::AppSettings {}; // an unreadable file draws with the defaults, quietly
}

std::optional<timer::TimerSnapshot> snapshot_or_nothing(AppHandle& app)
{
    auto snapshot = timer::current_managed_timer_snapshot(app);
    if (!snapshot)
        return std::nullopt; // an unreadable timer counts as none: no countdown, the idle rule
    return *snapshot;
}

void remember_app(AppHandle& app)
{
    if (NATIVE_DESKTOP_PET_APP.load())
        return;
    // A handle not owned by a shared pointer cannot be kept; callbacks then reach nothing.
    auto handle = app.weak_from_this().lock();
    if (!handle)
        return;
    std::shared_ptr<AppHandle> empty;
    NATIVE_DESKTOP_PET_APP.compare_exchange_strong(empty, std::move(handle));
}

// One step of at most 22 % of the way, snapping on the target once under half a point from it.
double follow_axis(double current, double target)
{
    if (std::abs(target - current) < NATIVE_DESKTOP_PET_FOLLOW_SNAP)
        return target;
    return current + (target - current) * NATIVE_DESKTOP_PET_FOLLOW_FACTOR;
}

} // namespace

AppHandlePtr native_desktop_pet_app() { return NATIVE_DESKTOP_PET_APP.load(); }

int32_t round_pet_coordinate(double value)
{
    if (std::isnan(value))
        return 0;
    double const rounded = std::round(value);
    if (rounded <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

Result<void> show_native_desktop_pet(AppHandle& app, std::optional<settings::AppSettings> const& settings)
{
    remember_app(app);
    NATIVE_DESKTOP_PET_VISIBLE.store(true, std::memory_order_release);
    NATIVE_DESKTOP_PET_VISIBLE.notify_all(); // wakes the animation and follow workers
    NATIVE_DESKTOP_PET_VISIBILITY_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    return schedule_native_desktop_pet_update_with_settings(app, settings ? *settings : settings_or_defaults(app));
}

Result<void> hide_native_desktop_pet(AppHandle& app)
{
    NATIVE_DESKTOP_PET_VISIBLE.store(false, std::memory_order_release);
    NATIVE_DESKTOP_PET_INTERACTING.store(false, std::memory_order_release);
    NATIVE_DESKTOP_PET_VISIBILITY_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    auto posted = app.post([] {
        hide_native_desktop_pet_quick_action_bubble();
        if (NATIVE_DESKTOP_SURFACE)
            NATIVE_DESKTOP_SURFACE->panel->order_out();
    });
    if (!posted)
        return Err("Failed to hide native desktop pet: " + posted.error());
    return {};
}

Result<void> set_native_desktop_pet_position(AppHandle& app, double x, double y)
{
    NATIVE_DESKTOP_PET_X.store(round_pet_coordinate(x), std::memory_order_relaxed);
    NATIVE_DESKTOP_PET_Y.store(round_pet_coordinate(y), std::memory_order_relaxed);
    NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    auto posted = app.post([x, y] {
        hide_native_desktop_pet_quick_action_bubble();
        if (NATIVE_DESKTOP_SURFACE)
            NATIVE_DESKTOP_SURFACE->panel->set_frame_top_left({ x, y });
    });
    if (!posted)
        return Err("Failed to position native desktop pet: " + posted.error());
    return {};
}

std::optional<std::string> desktop_pet_countdown(
    settings::AppSettings const& settings, std::optional<timer::TimerSnapshot> const& snapshot)
{
    if (!settings.show_desktop_pet_countdown || !snapshot || snapshot->phase == timer::TimerPhase::Idle)
        return std::nullopt;
    return pet::countdown_text(snapshot->remaining_seconds);
}

Result<void> schedule_native_desktop_pet_update_with_settings(
    AppHandle& app, settings::AppSettings const& settings, uint64_t now_ms)
{
    auto const snapshot = snapshot_or_nothing(app);
    pet::PetBehavior const behavior = pet::select_pet_behavior(now_ms, snapshot);
    auto const text = desktop_pet_countdown(settings, snapshot);
    uint64_t const counter
        = pet::pet_frame_counter(now_ms, canonical_pet::canonical_pet_frame_duration(behavior, settings.pet_speed));
    std::optional<std::string_view> shown;
    if (text)
        shown = *text;
    RgbaFrame frame = render_desktop_pet_frame(
        settings.pet_species, behavior, counter, shown, settings.pixel_theme, settings.pet_opacity);

    // Read after rendering: a frame that finished during a hide carries the new generation and is stopped by
    // the visibility test instead.
    uint64_t const generation = NATIVE_DESKTOP_PET_VISIBILITY_GENERATION.load(std::memory_order_acquire);
    // The step runs on the application's own loop, so the application outlives it.
    auto posted = app.post([&app, frame = std::move(frame), generation]() mutable {
        if (!NATIVE_DESKTOP_PET_VISIBLE.load(std::memory_order_acquire)
            || generation != NATIVE_DESKTOP_PET_VISIBILITY_GENERATION.load(std::memory_order_acquire))
            return;
        apply_native_desktop_pet_frame(app.native_desktop(), std::move(frame),
            NATIVE_DESKTOP_PET_X.load(std::memory_order_relaxed), NATIVE_DESKTOP_PET_Y.load(std::memory_order_relaxed));
    });
    if (!posted)
        return Err("Failed to update native desktop pet: " + posted.error());
    return {};
}

NativeDesktopSurface* native_desktop_surface() { return NATIVE_DESKTOP_SURFACE ? &*NATIVE_DESKTOP_SURFACE : nullptr; }

void apply_native_desktop_pet_frame(NativeDesktop& desktop, RgbaFrame frame, double x, double y)
{
    auto image = ns_image_from_frame(desktop, std::move(frame));
    if (!image)
        return;
    if (!NATIVE_DESKTOP_SURFACE) {
        auto created = create_native_desktop_pet_surface(desktop, *image);
        if (!created)
            return;
        NATIVE_DESKTOP_SURFACE = std::move(created);
    }
    NativePanel& panel = *NATIVE_DESKTOP_SURFACE->panel;
    panel.set_image(*image, ImageScaling::None);
    panel.set_frame_top_left({ x, y });
    panel.order_front();
}

std::optional<NativeDesktopSurface> create_native_desktop_pet_surface(NativeDesktop& desktop, RgbaFrame const& image)
{
    if (!desktop.is_main_thread())
        return std::nullopt;
    PanelConfig config;
    config.content_rect = { 0, 0, NATIVE_DESKTOP_PET_SIZE, NATIVE_DESKTOP_PET_SIZE };
    config.level = NATIVE_DESKTOP_PET_LEVEL;
    config.ignores_mouse_events = false; // the pet takes presses and drags; it moves itself
    config.has_shadow = false;
    auto panel = desktop.create_panel(config);
    if (!panel)
        return std::nullopt;
    panel->set_image(image, ImageScaling::None);
    // The surface lives in the main thread's record for good, so the handler finds it there.
    panel->on_mouse([](NativeMouseEvent const& event) {
        if (NATIVE_DESKTOP_SURFACE)
            handle_native_desktop_pet_mouse(*NATIVE_DESKTOP_SURFACE->panel, NATIVE_DESKTOP_SURFACE->drag, event);
    });
    return NativeDesktopSurface { std::move(panel), PetDragState {} };
}

void follow_native_desktop_pet_surface(NativeDesktop& desktop)
{
    Point const m = desktop.mouse_location();
    auto screen = screen_containing_point(desktop, m.x, m.y);
    if (!screen || !NATIVE_DESKTOP_SURFACE)
        return;
    NativePanel& panel = *NATIVE_DESKTOP_SURFACE->panel;
    Rect const f = panel.frame();
    Rect const v = screen->visible_frame;

    // The whole panel stays inside the visible frame; one too small for it pins the panel left and top.
    double const target_left
        = std::max(v.x, std::min(m.x + 16, std::max(v.x + v.width - NATIVE_DESKTOP_PET_SIZE, v.x)));
    double const target_top
        = std::max(std::min(v.y + NATIVE_DESKTOP_PET_SIZE, v.y + v.height), std::min(m.y - 12, v.y + v.height));

    double const left = follow_axis(f.x, target_left);
    double const top = follow_axis(f.y + f.height, target_top);
    panel.set_frame_top_left({ left, top });
    NATIVE_DESKTOP_PET_X.store(round_pet_coordinate(left), std::memory_order_relaxed);
    NATIVE_DESKTOP_PET_Y.store(round_pet_coordinate(top), std::memory_order_relaxed);
}

std::optional<Screen> screen_containing_point(NativeDesktop& desktop, double x, double y)
{
    if (!desktop.is_main_thread())
        return std::nullopt;
    for (Screen const& screen : desktop.screens()) {
        if (screen.frame.contains({ x, y }))
            return screen;
    }
    return std::nullopt;
}

std::optional<RgbaFrame> ns_image_from_frame(NativeDesktop& desktop, RgbaFrame frame)
{
    if (!desktop.is_main_thread() || frame.width == 0 || frame.height == 0
        || frame.rgba.size() != size_t(frame.width) * frame.height * 4)
        return std::nullopt;
    return frame;
}

void native_desktop_pet_worker_pass(AppHandle& app, PetWorkerClock const& clock)
{
    settings::AppSettings const settings = settings_or_defaults(app);
    // The rule runs while the pet is hidden too, so a completed phase is noticed and eaten for all pets.
    pet::PetBehavior const behavior = pet::select_pet_behavior(clock.now_ms(), snapshot_or_nothing(app));
    clock.sleep(canonical_pet::canonical_pet_frame_duration(behavior, settings.pet_speed));
    if (NATIVE_DESKTOP_PET_VISIBLE.load(std::memory_order_acquire))
        (void)schedule_native_desktop_pet_update_with_settings(app, settings, clock.now_ms()); // next tick retries
}

void run_native_desktop_pet_worker(AppHandlePtr app, PetWorkerClock clock)
{
    for (;;) {
        // A hidden pet has nothing to draw, and the menu-bar pet's worker runs the behaviour rule on every
        // frame, so a finished phase is still noticed for all pets: the worker sleeps until the pet is shown.
        NATIVE_DESKTOP_PET_VISIBLE.wait(false, std::memory_order_acquire);
        native_desktop_pet_worker_pass(*app, clock);
    }
}

void spawn_native_desktop_pet_worker(AppHandlePtr app)
{
    spawn_pet_thread([app = std::move(app)] { run_native_desktop_pet_worker(app); });
}

void native_desktop_pet_follow_poll(AppHandle& app)
{
    if (!NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load(std::memory_order_acquire)
        || !NATIVE_DESKTOP_PET_VISIBLE.load(std::memory_order_acquire)
        || NATIVE_DESKTOP_PET_INTERACTING.load(std::memory_order_acquire))
        return;
    bool idle = false;
    if (!NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return; // a step is queued already
    uint64_t const generation = NATIVE_DESKTOP_PET_VISIBILITY_GENERATION.load(std::memory_order_acquire);
    auto posted = app.post([&app, generation] {
        if (NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load(std::memory_order_acquire)
            && NATIVE_DESKTOP_PET_VISIBLE.load(std::memory_order_acquire)
            && !NATIVE_DESKTOP_PET_INTERACTING.load(std::memory_order_acquire)
            && generation == NATIVE_DESKTOP_PET_VISIBILITY_GENERATION.load(std::memory_order_acquire))
            follow_native_desktop_pet_surface(app.native_desktop());
        NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING.store(false, std::memory_order_release);
    });
    if (!posted)
        NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING.store(false, std::memory_order_release); // the next poll retries
}

void wait_until_the_pet_may_follow()
{
    // Blocks on the flags themselves, so a hidden pet or one that does not follow costs no wake-ups.
    for (;;) {
        NATIVE_DESKTOP_PET_VISIBLE.wait(false, std::memory_order_acquire);
        NATIVE_DESKTOP_PET_FOLLOW_ENABLED.wait(false, std::memory_order_acquire);
        if (NATIVE_DESKTOP_PET_VISIBLE.load(std::memory_order_acquire))
            return;
    }
}

void run_native_desktop_pet_follow_worker(AppHandlePtr app, pet::Sleeper sleep)
{
    for (;;) {
        wait_until_the_pet_may_follow();
        sleep(NATIVE_DESKTOP_PET_FOLLOW_INTERVAL);
        native_desktop_pet_follow_poll(*app);
    }
}

void spawn_native_desktop_pet_follow_worker(AppHandlePtr app)
{
    spawn_pet_thread([app = std::move(app)] {
        run_native_desktop_pet_follow_worker(app, [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); });
    });
}

void set_native_desktop_pet_follow(AppHandle& app, bool follow)
{
    NATIVE_DESKTOP_PET_FOLLOW_ENABLED.store(follow, std::memory_order_release);
    NATIVE_DESKTOP_PET_FOLLOW_ENABLED.notify_all(); // wakes the follow worker
    if (!follow)
        return;
    NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    (void)app.post([] { hide_native_desktop_pet_quick_action_bubble(); }); // no loop: no bubble to close
}

void spawn_pet_thread(std::function<void()> body) { spawn_detached_thread(std::move(body)); }

void reset_native_desktop_pet_state()
{
    reset_native_desktop_pet_quick_action_bubble();
    NATIVE_DESKTOP_SURFACE.reset();
    NATIVE_DESKTOP_PET_APP.store(nullptr);
    NATIVE_DESKTOP_PET_VISIBLE = false;
    NATIVE_DESKTOP_PET_FOLLOW_ENABLED = false;
    NATIVE_DESKTOP_PET_VISIBILITY_GENERATION = 0;
    NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION = 0;
    NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING = false;
    NATIVE_DESKTOP_PET_INTERACTING = false;
    NATIVE_DESKTOP_PET_X = 0;
    NATIVE_DESKTOP_PET_Y = 96;
}

} // namespace tindrel::window::desktop_pet
