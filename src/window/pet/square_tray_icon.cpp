#include "window/pet/square_tray_icon.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace tindrel::window::pet {

namespace {

constexpr Rgba OUTLINE { 0x16, 0x12, 0x10, 230 };
// The digits take about seven tenths of the square's height; the pet keeps the rest and a little more.
constexpr double DIGIT_HEIGHT_SHARE = 0.55;

void put_clipped_pixel(RgbaFrame& canvas, int x, int y, Rgba const& color)
{
    if (x < 0 || y < 0 || x >= int(canvas.width) || y >= int(canvas.height))
        return;
    std::memcpy(canvas.rgba.data() + (size_t(y) * canvas.width + size_t(x)) * 4, color.data(), 4);
}

// The tooltip's words in each language, with the page's names of the phases.
struct TooltipWords {
    std::string_view focus, short_break, long_break, paused, not_started, left_before, left_after;
};
constexpr TooltipWords ENGLISH { "Focus", "Short break", "Long break", "paused", "not started", "", " left" };
constexpr TooltipWords CHINESE { "\u4e13\u6ce8", "\u77ed\u4f11\u606f", "\u957f\u4f11\u606f", "\u5df2\u6682\u505c",
    "\u672a\u5f00\u59cb", "\u5269\u4f59 ", "" };

std::string_view phase_title(timer::TimerPhase phase, TooltipWords const& words)
{
    switch (phase) {
    case timer::TimerPhase::Focus:
        return words.focus;
    case timer::TimerPhase::ShortBreak:
        return words.short_break;
    case timer::TimerPhase::LongBreak:
        return words.long_break;
    case timer::TimerPhase::Idle:
        break;
    }
    return MENU_BAR_IDLE_TITLE;
}

struct Area {
    uint32_t x { 0 };
    uint32_t y { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
};

// The smallest area holding every pixel of the frame that is more opaque than its shadow.
std::optional<Area> opaque_bounds(RgbaFrame const& frame)
{
    uint32_t left = frame.width, top = frame.height, right = 0, bottom = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
            if (frame.rgba[(size_t(y) * frame.width + x) * 4 + 3] >= 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (left > right)
        return std::nullopt;
    return Area { left, top, right - left + 1, bottom - top + 1 };
}

// Draws the frame's area as large as fits a box_width x box_height box at the canvas's top, centred
// across, by nearest neighbour; transparent pixels leave the canvas as it was.
void draw_fitted(RgbaFrame& canvas, RgbaFrame const& frame, Area area, uint32_t box_width, uint32_t box_height)
{
    if (area.width == 0 || area.height == 0 || frame.rgba.size() < size_t(frame.width) * frame.height * 4)
        return;
    double const scale = std::min(double(box_width) / area.width, double(box_height) / area.height);
    auto const width = uint32_t(area.width * scale);
    auto const height = uint32_t(area.height * scale);
    uint32_t const left = (box_width - width) / 2;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t const source_y = area.y + uint32_t(uint64_t(y) * area.height / height);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t const source_x = area.x + uint32_t(uint64_t(x) * area.width / width);
            uint8_t const* source = frame.rgba.data() + (size_t(source_y) * frame.width + source_x) * 4;
            if (source[3] != 0)
                std::memcpy(canvas.rgba.data() + (size_t(y) * canvas.width + left + x) * 4, source, 4);
        }
    }
}

} // namespace

std::string square_icon_time_text(uint32_t remaining_seconds)
{
    if (remaining_seconds >= 60)
        return std::to_string(remaining_seconds / 60);
    return (remaining_seconds < 10 ? ":0" : ":") + std::to_string(remaining_seconds);
}

TrayLanguage tray_language(settings::AppLanguage language, std::vector<std::string> const& preferred_languages)
{
    return settings::speaks_chinese(language, preferred_languages) ? TrayLanguage::Zh : TrayLanguage::En;
}

std::string tray_tooltip(std::optional<timer::TimerSnapshot> const& snapshot, TrayLanguage language)
{
    if (!snapshot || snapshot->phase == timer::TimerPhase::Idle)
        return std::string(MENU_BAR_IDLE_TITLE);
    TooltipWords const& words = language == TrayLanguage::Zh ? CHINESE : ENGLISH;
    std::string tooltip(phase_title(snapshot->phase, words));
    if (snapshot->is_paused)
        tooltip += std::string(" \u00b7 ") + std::string(words.paused);
    else if (!snapshot->is_running)
        tooltip += std::string(" \u00b7 ") + std::string(words.not_started);
    return tooltip + " \u00b7 " + std::string(words.left_before) + countdown_text(snapshot->remaining_seconds)
        + std::string(words.left_after);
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

    if (glyphs == 0) {
        draw_fitted(canvas, pet, { 0, 0, pet.width, pet.height }, size, size);
        return canvas;
    }
    // Above the digits the pet's figure (without its empty margin) fills the free rows and one row of dots.
    if (auto figure = opaque_bounds(pet))
        draw_fitted(canvas, pet, *figure, size, size - 5 * dot + dot);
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

TrayLook menu_bar_tray_look(RgbaFrame pet, std::optional<timer::TimerSnapshot> const& snapshot,
    settings::PixelTheme theme, TrayLanguage language)
{
    return menu_bar_tray_look(std::make_shared<RgbaFrame const>(std::move(pet)), snapshot, theme, language);
}

TrayLook menu_bar_tray_look(std::shared_ptr<RgbaFrame const> pet, std::optional<timer::TimerSnapshot> const& snapshot,
    settings::PixelTheme theme, TrayLanguage language)
{
    TrayLook look;
    look.tooltip = tray_tooltip(snapshot, language);
    std::optional<std::string> time;
    if (snapshot && snapshot->phase != timer::TimerPhase::Idle) {
        look.label = countdown_text(snapshot->remaining_seconds);
        time = square_icon_time_text(snapshot->remaining_seconds);
    }
    // The tray asks for the sizes it draws at, on the main thread; the pet frame is shared by them all.
    look.square_icon = [pet = std::move(pet), time = std::move(time), accent = theme_accent(theme)](
                           uint32_t device_size, bool with_time) {
        std::optional<std::string_view> text;
        if (with_time && time)
            text = *time;
        return square_tray_icon(*pet, text, accent, device_size);
    };
    return look;
}

} // namespace tindrel::window::pet
