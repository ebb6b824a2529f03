/*
 * Keeps two click-through panels on the main screen in step with the timer: a strip of lawn along
 * one edge, and a pet whose place along it is the elapsed share of the phase. Frames are computed
 * on the calling thread and posted to the application's loop, where the panels, held in
 * thread-local records, are created on first use and updated afterwards. A visibility flag and a
 * generation counter, both changed by show and hide, let a posted step find out that it is
 * outdated. One worker drives the animation frames, a second one polls the pointer and fades the
 * pet through the same loop.
 */
#include "window/desktop_lawn/desktop_lawn.h"

#include "timer/commands.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/desktop_lawn/desktop_lawn_image.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/settings/settings_store.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace tindrel::window::desktop_lawn {

namespace {

// Thread-local, so a record is seen just by the thread that filled it. The create functions refuse
// to run off the main thread, so elsewhere both records stay empty.
thread_local std::optional<NativeDesktopLawnSurface> NATIVE_DESKTOP_LAWN_SURFACE;
thread_local std::optional<NativeDesktopLawnPetSurface> NATIVE_DESKTOP_LAWN_PET_SURFACE;

std::optional<timer::TimerSnapshot> snapshot_or_nothing(AppHandle& app)
{
    auto snapshot = timer::current_managed_timer_snapshot(app);
    if (!snapshot)
        return std::nullopt; // an unreadable timer puts the pet at the start of the strip
    return *snapshot;
}

Rect rect_of(LawnRect const& r) { return { r.x, r.y, r.width, r.height }; }

// The strip panel: created with its first texture; afterwards re-laid out every frame, its texture rendered
// again only when the rounded size or the edge changed.
void update_lawn_panel(
    NativeDesktop& desktop, uint32_t width, uint32_t height, settings::LawnPosition position, Rect strip)
{
    if (!NATIVE_DESKTOP_LAWN_SURFACE) {
        auto image = desktop_pet::ns_image_from_frame(desktop, render_lawn_frame(width, height, position));
        if (!image)
            return;
        auto created = create_lawn_surface(desktop, strip, *image, width, height, position);
        if (!created)
            return;
        NATIVE_DESKTOP_LAWN_SURFACE = std::move(created);
    }
    NativeDesktopLawnSurface& lawn = *NATIVE_DESKTOP_LAWN_SURFACE;
    lawn.panel->set_frame(strip);
    lawn.panel->set_content_frame({ 0, 0, strip.width, strip.height });
    if (lawn.texture_width != width || lawn.texture_height != height || lawn.position != position) {
        // A texture that cannot be made leaves the old one; the next frame tries again.
        if (auto image = desktop_pet::ns_image_from_frame(desktop, render_lawn_frame(width, height, position))) {
            lawn.panel->set_image(*image, ImageScaling::AxesIndependently);
            // Recorded only once the new image is in place; written earlier, a failed image would
            // count as current and not be tried again.
            lawn.texture_width = width;
            lawn.texture_height = height;
            lawn.position = position;
        }
    }
    lawn.panel->order_front();
}

// Leaves the panel's alpha alone after creation: the hover fade steps it, and setting it here
// would undo a running fade on the next animation frame.
void update_lawn_pet_panel(NativeDesktop& desktop, Rect pet, RgbaFrame const& image, LawnPetOffset offset)
{
    if (!NATIVE_DESKTOP_LAWN_PET_SURFACE) {
        auto created = create_lawn_pet_surface(desktop, pet, image);
        if (!created)
            return;
        NATIVE_DESKTOP_LAWN_PET_SURFACE = std::move(created);
    }
    NativePanel& panel = *NATIVE_DESKTOP_LAWN_PET_SURFACE->panel;
    panel.set_image(image, ImageScaling::None);
    panel.set_content_frame({ offset.dx, offset.dy, pet.width, pet.height });
    panel.set_frame(pet);
    panel.order_front();
}

} // namespace

void store_native_desktop_lawn_settings(settings::AppSettings const& settings)
{
    auto copy = NATIVE_DESKTOP_LAWN_SETTINGS.lock(); // poisoned or not: the copy is rewritten whole
    *copy = settings;
}

std::optional<settings::AppSettings> native_desktop_lawn_settings()
{
    // The return value is copied before the guard is destroyed, so the caller gets its own
    // settings and holds no lock.
    auto copy = NATIVE_DESKTOP_LAWN_SETTINGS.lock();
    return *copy;
}

// With 1500 seconds in total and 375 remaining, the result is 1125 / 1500 = 0.75. A remaining time
// above the total counts as nothing elapsed, which also keeps the subtraction from going below
// zero.
double lawn_progress(std::optional<timer::TimerSnapshot> const& snapshot)
{
    if (!snapshot || snapshot->total_seconds == 0)
        return 0;
    double const elapsed = snapshot->remaining_seconds > snapshot->total_seconds
        ? 0.0
        : double(snapshot->total_seconds - snapshot->remaining_seconds);
    return std::min(elapsed / double(snapshot->total_seconds), 1.0);
}

uint32_t lawn_texture_dimension(double points)
{
    double const rounded = std::round(points);
    // Written as a negated comparison so that a value that is not a number also ends up as 1.
    if (!(rounded >= 1))
        return 1;
    // Converting a double beyond the range of uint32_t is undefined, so large values are held at
    // the maximum before the cast.
    if (rounded >= double(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(rounded);
}

// Fading out runs 0.98, 0.72, 0.46, 0.22 and fading in 0.22, 0.48, 0.74, 0.98: three steps either
// way. The last one is shorter than the full step and lands exactly on the target, so the opacity
// neither overshoots nor swings around it.
double lawn_pet_hover_opacity(double current, bool pointer_over_pet)
{
    double const target = pointer_over_pet ? LAWN_PET_HOVER_OPACITY : LAWN_PET_OPACITY;
    if (std::abs(target - current) <= LAWN_PET_FADE_STEP)
        return target;
    return target > current ? current + LAWN_PET_FADE_STEP : current - LAWN_PET_FADE_STEP;
}

Result<void> show_native_desktop_lawn(AppHandle& app, std::optional<settings::AppSettings> const& given)
{
    // The flag must be set before the wake-up, since a woken waiter checks the value again and
    // goes back to sleep if it is still false.
    NATIVE_DESKTOP_LAWN_VISIBLE.store(true, std::memory_order_release);
    NATIVE_DESKTOP_LAWN_VISIBLE.notify_all(); // wakes the lawn and hover workers
    NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    settings::AppSettings settings;
    if (given) {
        settings = *given;
    } else if (auto loaded = settings::load_app_settings(app)) {
        settings = *loaded; // unreadable: the defaults, quietly
    }
    // The copy is stored before the first frame is scheduled, so later worker passes draw with the
    // same settings as this frame.
    store_native_desktop_lawn_settings(settings);
    return schedule_native_desktop_lawn_update_with_settings(app, settings);
}

// Takes effect in two stages: the flag and the new generation stop frames and hover steps already
// queued, then the posted step takes the panels off the screen. No wake-up is needed because the
// workers wait only for the flag to become true. If posting fails, the flag stays false and the
// error is returned.
Result<void> hide_native_desktop_lawn(AppHandle& app)
{
    NATIVE_DESKTOP_LAWN_VISIBLE.store(false, std::memory_order_release);
    NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    auto posted = app.post([] { hide_native_desktop_lawn_surfaces(); });
    if (!posted)
        return Err("Failed to hide native desktop lawn: " + posted.error());
    return {};
}

Result<void> schedule_native_desktop_lawn_update_with_settings(
    AppHandle& app, settings::AppSettings const& settings, uint64_t now_ms)
{
    // One snapshot serves both the progress and the behaviour, so the pet's place and its
    // animation describe the same moment of the timer.
    auto const snapshot = snapshot_or_nothing(app);
    double const progress = lawn_progress(snapshot);
    pet::PetBehavior const behavior = pet::select_pet_behavior(now_ms, snapshot);
    uint64_t const counter
        = pet::pet_frame_counter(now_ms, canonical_pet::canonical_pet_frame_duration(behavior, settings.pet_speed));
    // The lawn pet never shows the countdown.
    RgbaFrame frame = desktop_pet::render_desktop_pet_frame(
        settings.pet_species, behavior, counter, std::nullopt, settings.pixel_theme, settings.pet_opacity);

    uint64_t const generation = NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION.load(std::memory_order_acquire);
    settings::LawnPosition const position = settings.lawn_position;
    // The step runs on the application's own loop, so the application outlives it.
    auto posted = app.post([&app, frame = std::move(frame), generation, progress, position]() mutable {
        // Both tests are needed. After a hide the flag alone stops the step; after a hide followed
        // by a show the flag is true again, but the generation has moved on by two, so a frame
        // queued before the hide is still dropped.
        if (!NATIVE_DESKTOP_LAWN_VISIBLE.load(std::memory_order_acquire)
            || generation != NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION.load(std::memory_order_acquire))
            return;
        apply_native_desktop_lawn_frame(app.native_desktop(), std::move(frame), position, progress);
    });
    if (!posted)
        return Err("Failed to update native desktop lawn: " + posted.error());
    return {};
}

// The pointer leads into the calling thread's own record, so it is nullptr on other threads and
// dangles once the state is reset.
NativeDesktopLawnSurface* native_desktop_lawn_surface()
{
    return NATIVE_DESKTOP_LAWN_SURFACE ? &*NATIVE_DESKTOP_LAWN_SURFACE : nullptr;
}

NativeDesktopLawnPetSurface* native_desktop_lawn_pet_surface()
{
    return NATIVE_DESKTOP_LAWN_PET_SURFACE ? &*NATIVE_DESKTOP_LAWN_PET_SURFACE : nullptr;
}

// Lays out strip and pet from the main screen's visible frame, read anew each time, so a changed
// screen is picked up with the next frame. Without a main screen the panels stay as they are.
void apply_native_desktop_lawn_frame(
    NativeDesktop& desktop, RgbaFrame frame, settings::LawnPosition position, double progress)
{
    auto screen = desktop.main_screen();
    if (!screen)
        return;
    Rect const v = screen->visible_frame;
    LawnLayout const layout = lawn_layout_for_pet(v.x, v.y, v.width, v.height, position, progress);
    uint32_t const width = lawn_texture_dimension(layout.strip.width);
    uint32_t const height = lawn_texture_dimension(layout.strip.height);
    update_lawn_panel(desktop, width, height, position, rect_of(layout.strip));

    // Must come before the frame is moved into the image below, because the offset is measured
    // from its pixels.
    LawnPetOffset const offset = lawn_pet_image_offset(frame, position, progress);
    // A pet image that cannot be made keeps the previous image and place for this frame.
    if (auto image = desktop_pet::ns_image_from_frame(desktop, std::move(frame)))
        update_lawn_pet_panel(desktop, rect_of(layout.pet), *image, offset);
}

std::optional<NativeDesktopLawnSurface> create_lawn_surface(NativeDesktop& desktop, Rect strip, RgbaFrame const& image,
    uint32_t texture_width, uint32_t texture_height, settings::LawnPosition position)
{
    if (!desktop.is_main_thread())
        return std::nullopt;
    auto panel = new_click_through_panel(desktop, strip);
    if (!panel)
        return std::nullopt;
    panel->set_image(image, ImageScaling::AxesIndependently);
    // The texture's size and edge travel with the panel, so the first update after creation finds
    // them matching and does not render the same texture twice.
    return NativeDesktopLawnSurface { std::move(panel), texture_width, texture_height, position };
}

std::optional<NativeDesktopLawnPetSurface> create_lawn_pet_surface(
    NativeDesktop& desktop, Rect pet, RgbaFrame const& image)
{
    if (!desktop.is_main_thread())
        return std::nullopt;
    auto panel = new_click_through_panel(desktop, pet);
    if (!panel)
        return std::nullopt;
    panel->set_image(image, ImageScaling::None);
    // A starting place only: the update that asked for this panel sets the real offset right
    // afterwards.
    panel->set_content_frame({ 0, 0, LAWN_PET_PANEL_SIZE, LAWN_PET_PANEL_SIZE });
    panel->set_alpha(LAWN_PET_OPACITY);
    // The recorded opacity must equal the alpha just set, since the hover fade steps from the
    // record and does not ask the panel.
    return NativeDesktopLawnPetSurface { std::move(panel), LAWN_PET_OPACITY };
}

// As these panels receive no mouse events, the hover effect cannot rely on them and has to poll
// the pointer's location.
std::unique_ptr<NativePanel> new_click_through_panel(NativeDesktop& desktop, Rect rect)
{
    PanelConfig config;
    config.content_rect = rect;
    config.level = desktop_pet::NATIVE_DESKTOP_PET_LEVEL;
    config.ignores_mouse_events = true; // every click, drag and scroll goes to what lies beneath
    config.has_shadow = false;
    return desktop.create_panel(config);
}

// One fade step, to be run on the main thread, where the record lives. The pointer is tested
// against the whole panel frame, so transparent parts around the pet count as hovering too.
void native_desktop_lawn_hover_fade(NativeDesktop& desktop)
{
    if (!NATIVE_DESKTOP_LAWN_PET_SURFACE)
        return;
    NativeDesktopLawnPetSurface& pet = *NATIVE_DESKTOP_LAWN_PET_SURFACE;
    bool const over = pet.panel->frame().contains(desktop.mouse_location());
    pet.opacity = lawn_pet_hover_opacity(pet.opacity, over);
    pet.panel->set_alpha(pet.opacity);
}

// The panels are only taken off the screen, not destroyed, and the next show reuses them. The
// opacity goes back to 0.98 in both record and panel; otherwise a pet hidden under the pointer
// would reappear faded.
void hide_native_desktop_lawn_surfaces()
{
    if (NATIVE_DESKTOP_LAWN_PET_SURFACE) {
        NATIVE_DESKTOP_LAWN_PET_SURFACE->opacity = LAWN_PET_OPACITY;
        NATIVE_DESKTOP_LAWN_PET_SURFACE->panel->set_alpha(LAWN_PET_OPACITY);
        NATIVE_DESKTOP_LAWN_PET_SURFACE->panel->order_out();
    }
    if (NATIVE_DESKTOP_LAWN_SURFACE)
        NATIVE_DESKTOP_LAWN_SURFACE->panel->order_out();
}

void native_desktop_lawn_worker_pass(AppHandle& app, desktop_pet::PetWorkerClock const& clock)
{
    if (!NATIVE_DESKTOP_LAWN_VISIBLE.load(std::memory_order_acquire)) {
        // A hidden lawn has nothing to draw: the worker sleeps on the flag until the lawn is shown.
        NATIVE_DESKTOP_LAWN_VISIBLE.wait(false, std::memory_order_acquire);
        // Ends the pass instead of going on, so the next one starts by reading the flag and the
        // settings copy afresh.
        return;
    }
    settings::AppSettings const settings = native_desktop_lawn_settings().value_or(settings::AppSettings {});
    pet::PetBehavior const behavior = pet::select_pet_behavior(clock.now_ms(), snapshot_or_nothing(app));
    // The behaviour is picked here just to learn how long the tick lasts; the scheduled update
    // picks it again for the time after the sleep. The flag is tested again below because the lawn
    // may have been hidden meanwhile.
    clock.sleep(canonical_pet::canonical_pet_frame_duration(behavior, settings.pet_speed));
    if (NATIVE_DESKTOP_LAWN_VISIBLE.load(std::memory_order_acquire))
        (void)schedule_native_desktop_lawn_update_with_settings(app, settings, clock.now_ms()); // next tick retries
}

void run_native_desktop_lawn_worker(AppHandlePtr app, desktop_pet::PetWorkerClock clock)
{
    for (;;)
        native_desktop_lawn_worker_pass(*app, clock);
}

void spawn_native_desktop_lawn_worker(AppHandlePtr app)
{
    desktop_pet::spawn_pet_thread([app = std::move(app)] { run_native_desktop_lawn_worker(app); });
}

void native_desktop_lawn_hover_poll(AppHandle& app)
{
    if (!NATIVE_DESKTOP_LAWN_VISIBLE.load(std::memory_order_acquire))
        return;
    bool idle = false;
    // Claims the single queue slot: only the caller that turns the flag from false to true posts a
    // step. If the main loop is slow, polls are skipped rather than piling up as a burst of fade
    // steps.
    if (!NATIVE_DESKTOP_LAWN_HOVER_UPDATE_PENDING.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return; // a step is queued already
    uint64_t const generation = NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION.load(std::memory_order_acquire);
    auto posted = app.post([&app, generation] {
        if (NATIVE_DESKTOP_LAWN_VISIBLE.load(std::memory_order_acquire)
            && generation == NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION.load(std::memory_order_acquire))
            native_desktop_lawn_hover_fade(app.native_desktop());
        // Cleared outside the test above, so an outdated step frees the slot as well. If it stayed
        // set, no later poll could post a step.
        NATIVE_DESKTOP_LAWN_HOVER_UPDATE_PENDING.store(false, std::memory_order_release);
    });
    if (!posted)
        NATIVE_DESKTOP_LAWN_HOVER_UPDATE_PENDING.store(false, std::memory_order_release); // the next poll retries
}

void run_native_desktop_lawn_hover_worker(AppHandlePtr app, pet::Sleeper sleep)
{
    for (;;) {
        NATIVE_DESKTOP_LAWN_VISIBLE.wait(false, std::memory_order_acquire); // hidden: no hover to follow
        // Sleeping comes before the poll, so the lawn may be hidden by then; the poll checks the
        // flag again itself.
        sleep(NATIVE_DESKTOP_LAWN_HOVER_INTERVAL);
        native_desktop_lawn_hover_poll(*app);
    }
}

void spawn_native_desktop_lawn_hover_worker(AppHandlePtr app)
{
    // The thread's closure owns a shared handle, which keeps the application object alive for a
    // loop that never returns.
    desktop_pet::spawn_pet_thread([app = std::move(app)] {
        run_native_desktop_lawn_hover_worker(app, [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); });
    });
}

// Clears the records of the calling thread only, so it has to run on the thread that created the
// panels.
void reset_native_desktop_lawn_state()
{
    NATIVE_DESKTOP_LAWN_SURFACE.reset();
    NATIVE_DESKTOP_LAWN_PET_SURFACE.reset();
    NATIVE_DESKTOP_LAWN_VISIBLE = false;
    NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION = 0;
    NATIVE_DESKTOP_LAWN_HOVER_UPDATE_PENDING = false;
    *NATIVE_DESKTOP_LAWN_SETTINGS.lock() = std::nullopt;
}

} // namespace tindrel::window::desktop_lawn
