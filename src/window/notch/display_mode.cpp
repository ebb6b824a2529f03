/*
 * Switches between the menu bar, lawn, desktop pet and notch displays, hiding what the new mode
 * does not use before showing what it does. The first error stops the remaining steps, so a failed
 * switch can leave nothing showing. The notch window needs two flags, the wish set here and the
 * page's report that it is ready, and whichever comes second shows it. Without a notch, a fallback
 * mode is persisted and the settings window is told the reason.
 */
#include "window/notch/display_mode.h"

#include "os/notch.h"
#include "window/desktop_lawn/desktop_lawn.h"
#include "window/desktop_pet/desktop_pet.h"
#include "window/settings/settings_store.h"

#include <algorithm>

namespace tindrel::window::notch {

namespace {

// Each step's failure ends the switch with its text.
#define TRY_STEP(expression)                                                                                           \
    do {                                                                                                               \
        if (auto step = (expression); !step)                                                                           \
            return Err(std::move(step.error()));                                                                       \
    } while (false)

Result<void> leave_notch(AppHandle& app)
{
    // Cleared before the hiding, so a page that reports ready later does not bring the window
    // back, even if a step below fails.
    NOTCH_WINDOW_WANTS_VISIBILITY = false;
    TRY_STEP(hide_window(app, NOTCH_WINDOW_LABEL));
    return hide_window(app, PET_WINDOW_LABEL);
}

Result<void> show_desktop_pet_at_start(AppHandle& app, std::optional<settings::AppSettings> const& settings)
{
    // Two layers: the result fails when the query itself fails, while a successful one may still
    // hold no monitor.
    auto primary = app.primary_monitor();
    if (!primary)
        return Err("Failed to resolve primary monitor: " + primary.error());
    // Without a monitor the pet shows where it last stood.
    if (*primary) {
        // Positioned before it is shown, so the pet does not appear at its old place and then
        // jump.
        Point const start = desktop_pet_start_position(**primary);
        TRY_STEP(desktop_pet::set_native_desktop_pet_position(app, start.x, start.y));
    }
    return desktop_pet::show_native_desktop_pet(app, settings);
}

Result<void> apply_notch_mode(AppHandle& app)
{
    TRY_STEP(hide_window(app, PET_WINDOW_LABEL));
    TRY_STEP(desktop_pet::hide_native_desktop_pet(app));
    TRY_STEP(desktop_lawn::hide_native_desktop_lawn(app));

    os::NotchGeometry const geometry = os::current_notch_geometry(app.native_desktop());
    if (geometry.has_notch) {
        auto window = app.window(NOTCH_WINDOW_LABEL);
        // No notch window to show counts as success, and the wish flag keeps its value.
        if (!window)
            return {};
        // Must be true before the closing call, which does nothing while it is false.
        NOTCH_WINDOW_WANTS_VISIBILITY = true;
        Rect const frame = geometry.window_frame;
        if (auto sized = window->set_size({ frame.width, frame.height }); !sized)
            return Err("Failed to size notch window: " + sized.error());
        if (auto placed = window->set_position({ frame.x, frame.y }); !placed)
            return Err("Failed to position notch window: " + placed.error());
        if (auto on_top = window->set_always_on_top(true); !on_top)
            return Err("Failed to keep notch window on top: " + on_top.error());
        // Size, position and level are already set even if the page is not ready, so its later
        // report only has to show the window.
        return show_notch_window_if_ready(app);
    }

    NOTCH_WINDOW_WANTS_VISIBILITY = false;
    TRY_STEP(hide_window(app, NOTCH_WINDOW_LABEL));
    // Persisted before the event goes out, so a listener that rereads the settings on it does not
    // come too early.
    TRY_STEP(settings::persist_display_mode_fallback(app));
    if (auto sent = app.emit_to(
            SETTINGS_WINDOW_LABEL, NOTCH_UNAVAILABLE_EVENT, notch_unavailable_payload(geometry.fallback_reason));
        !sent)
        return Err("Failed to emit notch unavailable event: " + sent.error());
    return {};
}

} // namespace

Json notch_unavailable_payload(std::optional<std::string> const& fallback_reason)
{
    Json payload = Json::object();
    // The key is present in both cases; null tells the page that there is no reason text.
    payload["fallbackReason"] = fallback_reason ? Json(*fallback_reason) : Json(nullptr);
    return payload;
}

Point desktop_pet_start_position(Monitor const& primary)
{
    // A scale below 1, zero included, counts as 1, which also keeps the divisions below from
    // dividing by zero.
    double const scale = std::max(primary.scale_factor, 1.0);
    // AppKit's origin is the primary display's own corner, wherever that display sits in the desktop: its work
    // area counts from there, not from the corner of the whole desktop.
    double const left = (primary.work_x - primary.x) / scale;
    double const top = (primary.work_y - primary.y) / scale;
    double const width = primary.work_width / scale;
    double const display_height = primary.height / scale;
    // A work area 1440 points wide starting at 0 gives 1440 - 132 = 1308. One narrower than 132
    // points gives its left edge instead of a place further left.
    double const x = left + std::max(width - DESKTOP_PET_START_RIGHT_OFFSET, 0.0);
    double const from_top = top + DESKTOP_PET_START_TOP_OFFSET;
    // AppKit counts y upward from the display's bottom, so the distance from the top is taken from
    // the full display height, not the work area's. With 900 points of height and a work area
    // starting 25 down, 900 - (25 + 96) = 779.
    return { x, display_height - from_top };
}

Result<void> hide_window(AppHandle& app, std::string_view label)
{
    auto window = app.window(label);
    if (!window)
        return {};
    if (auto hidden = window->hide(); !hidden)
        return Err("Failed to hide " + std::string(label) + " window: " + hidden.error());
    return {};
}

// Called from both sides, by notch mode and by the page's report. Before the page is ready it only
// starts the load and returns success; the report then calls it again to show the window.
Result<void> show_notch_window_if_ready(AppHandle& app)
{
    if (!NOTCH_WINDOW_WANTS_VISIBILITY)
        return {};
    auto window = app.window(NOTCH_WINDOW_LABEL);
    if (!window)
        return {};
    // The page reports when it is ready, so it must be loading by now.
    if (!NOTCH_WINDOW_READY) {
        if (auto loading = window->load_page(); !loading)
            return Err("Failed to load notch window: " + loading.error());
        return {};
    }
    // The notch window is made not to take focus; showing it leaves the focus where it is.
    if (auto shown = window->show(); !shown)
        return Err("Failed to show notch window: " + shown.error());
    return {};
}

Result<void> notch_window_ready(AppHandle& app)
{
    // Set before the call, which would otherwise ask for another load instead of showing. Outside
    // notch mode the flag still stays set, so a later switch can show the window at once.
    NOTCH_WINDOW_READY = true;
    return show_notch_window_if_ready(app);
}

Result<void> apply_display_mode(
    AppHandle& app, settings::DisplayMode mode, std::optional<settings::AppSettings> const& settings)
{
    switch (mode) {
    case settings::DisplayMode::MenuBar:
        TRY_STEP(leave_notch(app));
        TRY_STEP(desktop_lawn::hide_native_desktop_lawn(app));
        return desktop_pet::hide_native_desktop_pet(app);
    case settings::DisplayMode::Lawn:
        TRY_STEP(leave_notch(app));
        TRY_STEP(desktop_pet::hide_native_desktop_pet(app));
        return desktop_lawn::show_native_desktop_lawn(app, settings);
    case settings::DisplayMode::Desktop:
        TRY_STEP(leave_notch(app));
        TRY_STEP(desktop_lawn::hide_native_desktop_lawn(app));
        return show_desktop_pet_at_start(app, settings);
    case settings::DisplayMode::Notch:
        // Skips leave_notch, because this path decides about the notch window itself once the
        // geometry is known.
        return apply_notch_mode(app);
    }
    // Reached by a value that no case names: nothing changes and the switch reports success.
    return {};
}

void reset_display_mode_state()
{
    // The flags are shared by the whole process; a page left marked ready would make the next run
    // skip its load.
    NOTCH_WINDOW_READY = false;
    NOTCH_WINDOW_WANTS_VISIBILITY = false;
}

#undef TRY_STEP

} // namespace tindrel::window::notch
