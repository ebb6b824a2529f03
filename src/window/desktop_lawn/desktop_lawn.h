#pragma once

// The lawn strip along a screen edge with its pet walking as the phase runs.
// Uses the atlas, the behaviour rule, the desktop pet image, the settings and the timer; panels go through
// NativeDesktop.

#include "framework/app_handle.h"
#include "framework/guarded.h"
#include "framework/native_desktop.h"
#include "framework/result.h"
#include "framework/rgba_frame.h"
#include "timer/engine.h"
#include "window/desktop_pet/desktop_pet.h"
#include "window/pet/pet.h"
#include "window/settings/app_settings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tindrel::window::desktop_lawn {

// The lawn: a strip along one edge of the main screen and the pet walking it with the phase's progress, both
// in panels that let every mouse event through. The pet fades while the pointer is over it.

inline std::atomic<bool> NATIVE_DESKTOP_LAWN_VISIBLE { false };
// Lawn frames and hover steps carry it; one counter for the lawn and its pet, new at every show and hide.
inline std::atomic<uint64_t> NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION { 0 };
inline std::atomic<bool> NATIVE_DESKTOP_LAWN_HOVER_UPDATE_PENDING { false };
// The lawn's own copy of the settings, so that its worker reads no file per frame. Never cleared.
inline Guarded<std::optional<settings::AppSettings>> NATIVE_DESKTOP_LAWN_SETTINGS;

inline constexpr std::chrono::milliseconds NATIVE_DESKTOP_LAWN_HOVER_INTERVAL { 40 };
inline constexpr double LAWN_PET_OPACITY = 0.98;
inline constexpr double LAWN_PET_HOVER_OPACITY = 0.22;
inline constexpr double LAWN_PET_FADE_STEP = 0.26;

// The copy, written and read under its lock; a poisoned lock is used all the same.
void store_native_desktop_lawn_settings(settings::AppSettings const& settings);
std::optional<settings::AppSettings> native_desktop_lawn_settings();

// How far the phase has run, 0 to 1: 0 without a timer or a length, the elapsed share otherwise.
double lawn_progress(std::optional<timer::TimerSnapshot> const& snapshot);
// A texture side in pixels: the rounded strip side, at least 1.
uint32_t lawn_texture_dimension(double points);
// One hover step from the current opacity toward 0.22 (pointer over the pet) or 0.98.
double lawn_pet_hover_opacity(double current, bool pointer_over_pet);

// Any thread. Show takes the given settings as its copy, or else those on file.
Result<void> show_native_desktop_lawn(
    AppHandle& app, std::optional<settings::AppSettings> const& settings = std::nullopt);
Result<void> hide_native_desktop_lawn(AppHandle& app);
Result<void> schedule_native_desktop_lawn_update_with_settings(
    AppHandle& app, settings::AppSettings const& settings, uint64_t now_ms = pet::wall_clock_ms());

struct NativeDesktopLawnSurface {
    std::unique_ptr<NativePanel> panel;
    uint32_t texture_width { 0 };
    uint32_t texture_height { 0 };
    settings::LawnPosition position { settings::LawnPosition::Bottom };
};

struct NativeDesktopLawnPetSurface {
    std::unique_ptr<NativePanel> panel;
    double opacity { LAWN_PET_OPACITY };
};

// The main thread's records, or nullptr before the first lawn frame.
NativeDesktopLawnSurface* native_desktop_lawn_surface();
NativeDesktopLawnPetSurface* native_desktop_lawn_pet_surface();

// Main thread only.
void apply_native_desktop_lawn_frame(
    NativeDesktop& desktop, RgbaFrame frame, settings::LawnPosition position, double progress);
std::optional<NativeDesktopLawnSurface> create_lawn_surface(NativeDesktop& desktop, Rect strip, RgbaFrame const& image,
    uint32_t texture_width, uint32_t texture_height, settings::LawnPosition position);
std::optional<NativeDesktopLawnPetSurface> create_lawn_pet_surface(
    NativeDesktop& desktop, Rect pet, RgbaFrame const& image);
std::unique_ptr<NativePanel> new_click_through_panel(NativeDesktop& desktop, Rect rect);
void native_desktop_lawn_hover_fade(NativeDesktop& desktop);
void hide_native_desktop_lawn_surfaces();

// The lawn worker: while hidden, a pass sleeps on the visibility flag until the lawn is shown; while shown,
// one frame per animation tick from the copy.
void native_desktop_lawn_worker_pass(AppHandle& app, desktop_pet::PetWorkerClock const& clock);
[[noreturn]] void run_native_desktop_lawn_worker(AppHandlePtr app, desktop_pet::PetWorkerClock clock = {});
void spawn_native_desktop_lawn_worker(AppHandlePtr app);

// The hover worker: every 40 ms while shown, one hover step unless one is queued already; while hidden it
// sleeps on the visibility flag.
void native_desktop_lawn_hover_poll(AppHandle& app);
[[noreturn]] void run_native_desktop_lawn_hover_worker(AppHandlePtr app, pet::Sleeper sleep);
void spawn_native_desktop_lawn_hover_worker(AppHandlePtr app);

// The start-up state again, panels and settings copy gone: for tests.
void reset_native_desktop_lawn_state();

} // namespace tindrel::window::desktop_lawn
