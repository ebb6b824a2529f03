#pragma once

// The desktop pet: its native panel, workers, drag and click, and the quick-action bubble.
// Uses the atlas, the behaviour rule, the settings and the timer; every surface goes through NativeDesktop on the main
// thread.

#include "framework/app_handle.h"
#include "framework/native_desktop.h"
#include "framework/result.h"
#include "framework/rgba_frame.h"
#include "window/desktop_pet/desktop_pet_drag.h"
#include "window/pet/pet.h"
#include "window/pet/pet_behavior.h"
#include "window/settings/app_settings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace tindrel::window::desktop_pet {

// The desktop pet: a 120 x 120 panel on the desktop, its animation and follow workers, and the
// main-thread steps that put frames and moves on screen.

// Process-wide state, all lock-free. Coordinates are the panel's top-left corner in AppKit points.
inline std::atomic<bool> NATIVE_DESKTOP_PET_VISIBLE { false };
inline std::atomic<bool> NATIVE_DESKTOP_PET_FOLLOW_ENABLED { false };
// Pet frames and follow steps carry it; every show and every hide starts a new one.
inline std::atomic<uint64_t> NATIVE_DESKTOP_PET_VISIBILITY_GENERATION { 0 };
// The quick-action bubble's generation: a showing closes itself only while it still holds its own value.
inline std::atomic<uint64_t> NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION { 0 };
inline std::atomic<bool> NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING { false };
inline std::atomic<bool> NATIVE_DESKTOP_PET_INTERACTING { false };
inline std::atomic<int32_t> NATIVE_DESKTOP_PET_X { 0 };
inline std::atomic<int32_t> NATIVE_DESKTOP_PET_Y { 96 };

// The handle the panel's mouse and button callbacks reach the program through; set by the first show, never
// replaced. Empty until then.
AppHandlePtr native_desktop_pet_app();

inline constexpr double NATIVE_DESKTOP_PET_SIZE = 120;
inline constexpr int NATIVE_DESKTOP_PET_LEVEL = 25;
inline constexpr std::chrono::milliseconds NATIVE_DESKTOP_PET_FOLLOW_INTERVAL { 40 };
// Share of the remaining distance one follow step covers, and the distance under which it snaps.
inline constexpr double NATIVE_DESKTOP_PET_FOLLOW_FACTOR = 0.22;
inline constexpr double NATIVE_DESKTOP_PET_FOLLOW_SNAP = 0.5;

// Rounded to the nearest integer, halves away from zero, saturated to 32 bits.
int32_t round_pet_coordinate(double value);

// Any thread. Show posts a first frame at once, drawn with the given settings or else those on file; the first
// frame on the main thread creates the panel.
Result<void> show_native_desktop_pet(
    AppHandle& app, std::optional<settings::AppSettings> const& settings = std::nullopt);
Result<void> hide_native_desktop_pet(AppHandle& app);
// Stores the rounded corner and moves an existing panel to exactly (x, y); neither shows nor needs the pet.
Result<void> set_native_desktop_pet_position(AppHandle& app, double x, double y);
// Renders one frame for the settings and the timer as they are now and posts it.
Result<void> schedule_native_desktop_pet_update_with_settings(
    AppHandle& app, settings::AppSettings const& settings, uint64_t now_ms = pet::wall_clock_ms());

// The countdown of a frame: the remaining time when it is switched on and the timer is not idle.
std::optional<std::string> desktop_pet_countdown(
    settings::AppSettings const& settings, std::optional<timer::TimerSnapshot> const& snapshot);

// The pet panel and what its mouse handling remembers of the current press. Main thread only.
struct NativeDesktopSurface {
    std::unique_ptr<NativePanel> panel;
    PetDragState drag;
};

// The main thread's pet surface, or nullptr before the first frame created it.
NativeDesktopSurface* native_desktop_surface();

// Main thread only.
void apply_native_desktop_pet_frame(NativeDesktop& desktop, RgbaFrame frame, double x, double y);
std::optional<NativeDesktopSurface> create_native_desktop_pet_surface(NativeDesktop& desktop, RgbaFrame const& image);
void follow_native_desktop_pet_surface(NativeDesktop& desktop);
// The first screen whose frame holds the point (left and bottom edges inclusive); nothing off the main thread.
std::optional<Screen> screen_containing_point(NativeDesktop& desktop, double x, double y);
// The frame as a panel can show it: nothing off the main thread or when its bytes do not match its size.
std::optional<RgbaFrame> ns_image_from_frame(NativeDesktop& desktop, RgbaFrame frame);

// The animation worker: one pass reads the settings file, picks the behaviour, sleeps for its frame and, while
// the pet is shown, posts a frame. While the pet is hidden the worker sleeps on the visibility flag.
struct PetWorkerClock {
    pet::WallClockMs now_ms { pet::wall_clock_ms };
    pet::Sleeper sleep { [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); } };
};
void native_desktop_pet_worker_pass(AppHandle& app, PetWorkerClock const& clock);
[[noreturn]] void run_native_desktop_pet_worker(AppHandlePtr app, PetWorkerClock clock = {});
void spawn_native_desktop_pet_worker(AppHandlePtr app);

// The follow worker: every 40 ms, while following a shown pet that nobody holds, one step is queued unless
// one is queued already. While the pet is hidden or does not follow, it sleeps on those flags.
void native_desktop_pet_follow_poll(AppHandle& app);
[[noreturn]] void run_native_desktop_pet_follow_worker(AppHandlePtr app, pet::Sleeper sleep);
void spawn_native_desktop_pet_follow_worker(AppHandlePtr app);

// Start-up and every settings save: copies petFollowMouse; switching following on closes an open bubble.
void set_native_desktop_pet_follow(AppHandle& app, bool follow);

// Starts a detached thread; a thread that cannot be started ends the program with "failed to spawn thread".
void spawn_pet_thread(std::function<void()> body);

// The start-up state again, panel and bubble gone: for tests, which share the process-wide state.
void reset_native_desktop_pet_state();

} // namespace tindrel::window::desktop_pet
