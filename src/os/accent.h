#pragma once

#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tindrel::os {

inline constexpr std::string_view APPEARANCE_CHANGED_EVENT = "appearance:changed";
inline constexpr std::chrono::seconds APPEARANCE_WATCH_INTERVAL { 2 };

// A colour as the system gives it: red, green, blue and alpha in sRGB, nominally 0..1.
struct AccentComponents {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 1 };
};

// The accent colour as 8-bit components and two CSS-ready texts.
struct SystemAccentColor {
    uint8_t red { 0 };
    uint8_t green { 0 };
    uint8_t blue { 0 };
    uint8_t alpha { 255 };
    std::string css_rgb; // "rgb(0 122 255)"
    std::string hex; // "#007AFF"

    // Each component clamped to 0..1 (not a number gives 0), scaled to 255, rounded half away from zero.
    static SystemAccentColor from_components(double red, double green, double blue, double alpha);

    bool operator==(SystemAccentColor const&) const = default;
};

struct AppearanceSnapshot {
    SystemAccentColor accent;
    std::string theme { "system" };

    bool operator==(AppearanceSnapshot const&) const = default;
};

Json to_json(SystemAccentColor const& accent);
Json to_json(AppearanceSnapshot const& snapshot);

// Where the user's accent colour comes from. Must answer at once from any thread: `appearance_get` reads it on the
// main thread, so a source that has to ask someone answers what it last knew and asks in the background.
class AccentColorSource {
public:
    virtual ~AccentColorSource() = default;
    virtual AccentComponents read() = 0;
    // How many changes the source has noticed so far, when it learns of every change by itself; nothing when it
    // cannot tell (then it is read again every APPEARANCE_WATCH_INTERVAL).
    virtual std::optional<uint64_t> noticed_changes() { return std::nullopt; }
    // Waits until the source has noticed more than `seen` changes; at once if it already has.
    virtual void wait_for_change_after(uint64_t seen) { (void)seen; }
};

// The one source of the process, installed at start-up; without one the readings are the default blue.
void install_accent_color_source(std::shared_ptr<AccentColorSource> source);

// A fresh reading of the accent colour; never fails.
AppearanceSnapshot current_appearance_snapshot();

// The `appearance_get` command.
Result<AppearanceSnapshot> appearance_get();

// The new snapshot when it differs from the remembered one (which it then replaces), else nothing.
std::optional<AppearanceSnapshot> take_changed_appearance_snapshot(
    std::optional<AppearanceSnapshot>& remembered, AppearanceSnapshot const& next);

// One pass of the watcher: read, and broadcast `appearance:changed` when the reading changed.
void watch_appearance_once(AppHandle& app, std::optional<AppearanceSnapshot>& remembered);

// Reads the accent colour now and then for the rest of the process, broadcasting changes: every 2 seconds, or
// whenever the source notices a change where it learns of every change by itself.
void spawn_appearance_watcher(AppHandlePtr app);

} // namespace tindrel::os
