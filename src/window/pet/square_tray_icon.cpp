#include "window/pet/square_tray_icon.h"

#include "window/canonical_pet/canonical_pet.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tindrel::window::pet {

namespace {

constexpr Rgba OUTLINE { 0x16, 0x12, 0x10, 230 };
// The digits take about seven tenths of the square's height; the pet keeps the rest and a little more.
constexpr double DIGIT_HEIGHT_SHARE = 0.7;

void put_clipped_pixel(RgbaFrame& canvas, int x, int y, Rgba const& color)
{
    if (x < 0 || y < 0 || x >= int(canvas.width) || y >= int(canvas.height))
        return;
    std::memcpy(canvas.rgba.data() + (size_t(y) * canvas.width + size_t(x)) * 4, color.data(), 4);
}

std::string_view phase_title(timer::TimerPhase phase)
{
    switch (phase) {
    case timer::TimerPhase::Focus:
        return "Focus";
    case timer::TimerPhase::ShortBreak:
        return "Short break";
    case timer::TimerPhase::LongBreak:
        return "Long break";
    case timer::TimerPhase::Idle:
        break;
    }
    return MENU_BAR_IDLE_TITLE;
}

} // namespace

std::string square_icon_time_text(uint32_t remaining_seconds)
{
    return std::to_string(remaining_seconds >= 60 ? remaining_seconds / 60 : remaining_seconds);
}

std::string tray_tooltip(std::optional<timer::TimerSnapshot> const& snapshot)
{
    if (!snapshot || snapshot->phase == timer::TimerPhase::Idle)
        return std::string(MENU_BAR_IDLE_TITLE);
    std::string tooltip(phase_title(snapshot->phase));
    if (snapshot->is_paused)
        tooltip += " \u00b7 paused";
    else if (!snapshot->is_running)
        tooltip += " \u00b7 not started";
    return tooltip + " \u00b7 " + countdown_text(snapshot->remaining_seconds) + " left";
}

RgbaFrame square_tray_icon(RgbaFrame const& pet, std::optional<std::string_view> text, Rgba accent, uint32_t size)
{
    RgbaFrame canvas { size, size, std::vector<uint8_t>(size_t(size) * size * 4, 0) };
    uint32_t const glyphs = countdown_char_count(text);
    if (size == 0)
        return canvas;

    // Each glyph is 3 dots wide with one dot between glyphs; a dot is k x k pixels.
    uint32_t dot = 0;
    if (glyphs > 0) {
        uint32_t const by_width = size / (4 * glyphs - 1);
        uint32_t const by_height = uint32_t(size * DIGIT_HEIGHT_SHARE / 5);
        dot = std::max<uint32_t>(1, std::min(by_width, by_height));
    }
    uint32_t const digits_height = 5 * dot;

    // The pet fills the square alone; above digits it keeps the free rows and overlaps the digits a little.
    uint32_t const pet_size = glyphs == 0 ? size : std::max(size / 2, size - digits_height + digits_height / 2);
    RgbaFrame const scaled = canonical_pet::scale_canonical_pet_frame(pet, pet_size);
    uint32_t const pet_x = (size - pet_size) / 2;
    for (uint32_t row = 0; row < scaled.height; ++row)
        for (uint32_t column = 0; column < scaled.width; ++column) {
            uint8_t const* source = scaled.rgba.data() + (size_t(row) * scaled.width + column) * 4;
            if (source[3] != 0)
                std::memcpy(canvas.rgba.data() + (size_t(row) * size + pet_x + column) * 4, source, 4);
        }
    if (glyphs == 0)
        return canvas;

    int const outline = int(std::max<uint32_t>(1, dot / 3));
    int const width = int((4 * glyphs - 1) * dot);
    int const left = (int(size) - width) / 2;
    int const top = int(size - digits_height);
    auto for_each_dot = [&](auto&& draw) {
        int x = left;
        for (char c : *text) {
            if (!is_countdown_char(c))
                continue;
            for (uint32_t r = 0; r < 5; ++r)
                for (uint32_t col = 0; col < 3; ++col)
                    if (countdown_dot(c, r, col))
                        draw(x + int(col * dot), top + int(r * dot));
            x += int(4 * dot);
        }
    };
    // The outline first, so that neighbouring dots cover it.
    for_each_dot([&](int x, int y) {
        for (int dy = -outline; dy < int(dot) + outline; ++dy)
            for (int dx = -outline; dx < int(dot) + outline; ++dx)
                put_clipped_pixel(canvas, x + dx, y + dy, OUTLINE);
    });
    for_each_dot([&](int x, int y) {
        for (int dy = 0; dy < int(dot); ++dy)
            for (int dx = 0; dx < int(dot); ++dx)
                put_clipped_pixel(canvas, x + dx, y + dy, accent);
    });
    return canvas;
}

TrayLook menu_bar_tray_look(
    RgbaFrame pet, std::optional<timer::TimerSnapshot> const& snapshot, settings::PixelTheme theme)
{
    TrayLook look;
    look.tooltip = tray_tooltip(snapshot);
    std::optional<std::string> time;
    if (snapshot && snapshot->phase != timer::TimerPhase::Idle) {
        look.label = countdown_text(snapshot->remaining_seconds);
        time = square_icon_time_text(snapshot->remaining_seconds);
    }
    // The tray asks for the sizes it draws at, on the main thread; the pet frame is shared by them all.
    look.square_icon = [pet = std::make_shared<RgbaFrame const>(std::move(pet)), time = std::move(time),
                           accent = theme_accent(theme)](uint32_t device_size, bool with_time) {
        std::optional<std::string_view> text;
        if (with_time && time)
            text = *time;
        return square_tray_icon(*pet, text, accent, device_size);
    };
    return look;
}

} // namespace tindrel::window::pet
