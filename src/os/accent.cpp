/*
 * Turns the accent colour of the installed source, or a default blue without one, into a snapshot
 * that is read on request or broadcast when it changes. A reading goes from the source's
 * components through from_components to bytes and CSS texts, and to_json shapes the result. The
 * installed source is shared between threads under a mutex, while the watcher thread keeps the
 * snapshot it compares with to itself.
 */
#include "os/accent.h"

#include "framework/diagnostics.h"
#include "framework/text.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace tindrel::os {

namespace {

std::mutex SOURCE_MUTEX;
std::shared_ptr<AccentColorSource> ACCENT_COLOR_SOURCE;

// Used only when no source is installed (a program without a desktop, or a test).
constexpr AccentComponents DEFAULT_ACCENT { 0.0, 0.478, 1.0, 1.0 };

uint8_t component_byte(double value)
{
    // std::clamp lets a NaN through, and converting one to an integer is undefined behaviour.
    if (std::isnan(value))
        return 0;
    // 0.478 becomes 121.89 and so 122, while 1.5 is clamped to 1 and gives 255.
    double const scaled = std::round(std::clamp(value, 0.0, 1.0) * 255.0); // std::round: halves away from zero
    return static_cast<uint8_t>(std::min(scaled, 255.0));
}

std::string two_hex_digits(uint8_t value)
{
    constexpr char DIGITS[] = "0123456789ABCDEF";
    // The high four bits come first: 122 is 0x7A, so the digits are 7 and A.
    return { DIGITS[value >> 4], DIGITS[value & 0xF] };
}

// The returned copy keeps the source alive after the lock is released, so another can be installed
// while this one is still being read or waited on.
std::shared_ptr<AccentColorSource> installed_accent_color_source()
{
    std::lock_guard lock(SOURCE_MUTEX);
    return ACCENT_COLOR_SOURCE;
}

} // namespace

SystemAccentColor SystemAccentColor::from_components(double red, double green, double blue, double alpha)
{
    SystemAccentColor color;
    color.red = component_byte(red);
    color.green = component_byte(green);
    color.blue = component_byte(blue);
    color.alpha = component_byte(alpha);
    // Neither text carries alpha, so a translucent colour shows that only in its own field.
    color.css_rgb = format_text("rgb({} {} {})", unsigned(color.red), unsigned(color.green), unsigned(color.blue));
    color.hex
        = format_text("#{}{}{}", two_hex_digits(color.red), two_hex_digits(color.green), two_hex_digits(color.blue));
    return color;
}

Json to_json(SystemAccentColor const& accent)
{
    Json json;
    json["red"] = accent.red;
    json["green"] = accent.green;
    json["blue"] = accent.blue;
    json["alpha"] = accent.alpha;
    json["cssRgb"] = accent.css_rgb;
    json["hex"] = accent.hex;
    return json;
}

Json to_json(AppearanceSnapshot const& snapshot)
{
    Json json;
    json["accent"] = to_json(snapshot.accent);
    json["theme"] = snapshot.theme;
    return json;
}

void install_accent_color_source(std::shared_ptr<AccentColorSource> source)
{
    std::lock_guard lock(SOURCE_MUTEX);
    ACCENT_COLOR_SOURCE = std::move(source);
}

AppearanceSnapshot current_appearance_snapshot()
{
    auto const source = installed_accent_color_source();
    AccentComponents const c = source ? source->read() : DEFAULT_ACCENT;
    AppearanceSnapshot snapshot;
    snapshot.accent = SystemAccentColor::from_components(c.red, c.green, c.blue, c.alpha);
    return snapshot;
}

Result<AppearanceSnapshot> appearance_get() { return current_appearance_snapshot(); }

std::optional<AppearanceSnapshot> take_changed_appearance_snapshot(
    std::optional<AppearanceSnapshot>& remembered, AppearanceSnapshot const& next)
{
    // An empty `remembered` counts as different, so the watcher's first pass broadcasts too.
    if (remembered && *remembered == next)
        return std::nullopt;
    remembered = next;
    return next;
}

void watch_appearance_once(AppHandle& app, std::optional<AppearanceSnapshot>& remembered)
{
    if (auto changed = take_changed_appearance_snapshot(remembered, current_appearance_snapshot()))
        (void)app.emit_all(APPEARANCE_CHANGED_EVENT, to_json(*changed)); // dropped: the next change is sent anyway
}

void spawn_appearance_watcher(AppHandlePtr app)
{
    spawn_detached_thread([app = std::move(app)] {
        std::optional<AppearanceSnapshot> remembered;
        for (;;) {
            // Fetched anew on each pass, so a source installed later is picked up once the current
            // wait ends.
            auto const source = installed_accent_color_source();
            // Counted before reading, so a change that comes during the reading is read once more.
            auto const seen = source ? source->noticed_changes() : std::nullopt;
            watch_appearance_once(*app, remembered);
            // An idle desktop should not wake the program just to find nothing changed.
            if (seen)
                source->wait_for_change_after(*seen);
            else
                std::this_thread::sleep_for(APPEARANCE_WATCH_INTERVAL);
        }
    });
}

} // namespace tindrel::os
