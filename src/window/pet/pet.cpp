#include "window/pet/pet.h"

#include "framework/native_desktop.h"
#include "timer/commands.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/pet/square_tray_icon.h"

#include <cstdio>
#include <cstring>

namespace tindrel::window::pet {

namespace {

constexpr std::array<Rgba, 5> THEME_ACCENTS { {
    { 0xFF, 0x6F, 0x00, 255 }, // warm
    { 0x34, 0xC7, 0x59, 255 }, // native
    { 0x05, 0xD9, 0xE8, 255 }, // neon
    { 0xFF, 0x69, 0xB4, 255 }, // pink
    { 0xF2, 0x56, 0x39, 255 }, // tomato
} };

// The pet stands for two frames, then steps right by 6 pixels four times.
constexpr std::array<uint32_t, 6> WALK_X_OFFSETS { 0, 6, 12, 18, 24, 0 };

struct PetLook {
    settings::PetSpecies species { settings::PetSpecies::Tomato };
    settings::PixelTheme theme { settings::PixelTheme::Tomato };
    uint32_t speed { 50 };
    settings::AppLanguage language { settings::AppLanguage::En };
};

PetLook read_pet_look(AppHandle& app, SettingsReader const& read_settings)
{
    // A failed read falls back quietly: the pet keeps animating with the defaults.
    auto settings = read_settings ? read_settings(app) : Result<settings::AppSettings>(Err("no settings reader"));
    if (!settings)
        return {};
    return { settings->pet_species, settings->pixel_theme, settings->pet_speed, settings->language };
}

// The tooltip's language. Only a timer that is not idle has words in the tooltip, and only `system` asks the
// desktop, so an idle tray asks nothing on its frames.
TrayLanguage tooltip_language(AppHandle& app, PetLook const& look, std::optional<timer::TimerSnapshot> const& snapshot)
{
    if (!snapshot || snapshot->phase == timer::TimerPhase::Idle || look.language != settings::AppLanguage::System)
        return tray_language(look.language, {});
    return tray_language(look.language, app.native_desktop().preferred_languages());
}

std::optional<timer::TimerSnapshot> read_snapshot(AppHandle& app)
{
    auto snapshot = timer::current_managed_timer_snapshot(app);
    if (!snapshot)
        return std::nullopt; // the error text is dropped: the pets fall back to the idle rule
    return *snapshot;
}

void put_pixel(RgbaFrame& canvas, uint32_t x, uint32_t y, Rgba const& color)
{
    std::memcpy(canvas.rgba.data() + (size_t(y) * canvas.width + x) * 4, color.data(), 4);
}

} // namespace

uint32_t countdown_char_count(std::optional<std::string_view> text)
{
    if (!text)
        return 0;
    uint32_t count = 0;
    for (char c : *text)
        count += is_countdown_char(c) ? 1 : 0;
    return count;
}

Rgba theme_accent(settings::PixelTheme theme)
{
    auto const index = static_cast<size_t>(theme);
    return index < THEME_ACCENTS.size() ? THEME_ACCENTS[index]
                                        : THEME_ACCENTS[static_cast<size_t>(settings::PixelTheme::Tomato)];
}

std::string countdown_text(uint32_t remaining_seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", remaining_seconds / 60, remaining_seconds % 60);
    return text;
}

MenuBarPetTexts menu_bar_pet_texts(std::optional<timer::TimerSnapshot> const& snapshot)
{
    if (snapshot && snapshot->phase != timer::TimerPhase::Idle)
        return { countdown_text(snapshot->remaining_seconds), std::string() };
    return { std::nullopt, std::string(MENU_BAR_IDLE_TITLE) };
}

RgbaFrame menu_bar_pet_icon_with_countdown(settings::PetSpecies species, PetBehavior behavior, uint64_t counter,
    std::optional<std::string_view> text, settings::PixelTheme theme)
{
    // A poisoned lock is still taken and used: the working values are rewritten on every render.
    auto work = MENU_BAR_ICON_RENDER_LOCK.lock();
    bool const walking = behavior == PetBehavior::Walk;
    work->width = walking ? 36 : 18;
    uint32_t const characters = countdown_char_count(text);
    if (characters > 0)
        work->width += 8 * characters + 2;
    uint32_t const width = work->width;

    RgbaFrame canvas { width, MENU_BAR_ICON_HEIGHT, std::vector<uint8_t>(size_t(width) * MENU_BAR_ICON_HEIGHT * 4, 0) };
    work->pet_x_offset = walking ? WALK_X_OFFSETS[counter % WALK_X_OFFSETS.size()] : 0;

    RgbaFrame const pet = canonical_pet::canonical_pet_frame(species, behavior, counter, MENU_BAR_ICON_HEIGHT);
    for (uint32_t row = 0; row < pet.height; ++row) {
        for (uint32_t column = 0; column < pet.width; ++column) {
            uint8_t const* source = pet.rgba.data() + (size_t(row) * pet.width + column) * 4;
            uint32_t const x = work->pet_x_offset + column;
            // Copied unchanged, no blending: the shadow keeps its own alpha.
            if (source[3] == 0 || x >= width)
                continue;
            std::memcpy(canvas.rgba.data() + (size_t(row) * width + x) * 4, source, 4);
        }
    }

    if (characters > 0) {
        Rgba const color = theme_accent(theme);
        uint32_t x = walking ? 40 : 22;
        for (char c : *text) {
            if (!is_countdown_char(c))
                continue;
            for (uint32_t r = 0; r < 5; ++r)
                for (uint32_t col = 0; col < 3; ++col) {
                    if (!countdown_dot(c, r, col))
                        continue;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx)
                            if (x + 2 * col + dx < width)
                                put_pixel(canvas, x + 2 * col + dx, 4 + 2 * r + dy, color);
                }
            x += 8;
        }
    }
    return canvas;
}

void apply_menu_bar_pet_frame(AppHandle& app, MenuBarPetFrame const& frame)
{
    auto tray = app.tray(MENU_BAR_TRAY_ID);
    if (!tray)
        return;
    // Linux trays draw icons in their own colours: there is no template flag to switch off.
    // Either failure is dropped; the next frame tries again.
    (void)tray->set_icon(frame.icon);
    (void)tray->set_title(frame.title);
    tray->set_look(frame.look);
}

Result<settings::AppSettings> builtin_settings_reader(AppHandle&) { return settings::AppSettings {}; }

Result<void> setup_menu_bar_pet(AppHandle& app, settings::PetSpecies species, uint64_t now_ms)
{
    record_pet_startup(now_ms);
    auto tray = app.tray(MENU_BAR_TRAY_ID);
    if (!tray)
        return {};
    if (auto titled = tray->set_title(std::string(MENU_BAR_IDLE_TITLE)); !titled)
        return titled;
    // Without text the theme plays no part.
    if (auto icon = tray->set_icon(menu_bar_pet_icon_with_countdown(
            species, PetBehavior::Idle, 0, std::nullopt, settings::PixelTheme::Tomato));
        !icon)
        return icon;
    tray->set_look(menu_bar_tray_look(
        canonical_pet::canonical_pet_frame(species, PetBehavior::Idle, 0), std::nullopt, settings::PixelTheme::Tomato));
    return {};
}

std::chrono::nanoseconds menu_bar_pet_pass(AppHandle& app, SettingsReader const& read_settings, uint64_t now_ms)
{
    auto const snapshot = read_snapshot(app);
    PetLook const look = read_pet_look(app, read_settings);
    PetBehavior const behavior = select_pet_behavior(now_ms, snapshot);
    auto const duration = canonical_pet::canonical_pet_frame_duration(behavior, look.speed);
    MenuBarPetTexts texts = menu_bar_pet_texts(snapshot);
    uint64_t const counter = pet_frame_counter(now_ms, duration);
    std::optional<std::string_view> text;
    if (texts.countdown)
        text = *texts.countdown;
    MenuBarPetFrame const frame { menu_bar_pet_icon_with_countdown(look.species, behavior, counter, text, look.theme),
        std::move(texts.title),
        menu_bar_tray_look(canonical_pet::shared_canonical_pet_frame(look.species, behavior, counter), snapshot,
            look.theme, tooltip_language(app, look, snapshot)) };
    apply_menu_bar_pet_frame(app, frame);
    return duration;
}

namespace {

struct MenuBarPetAnimation {
    std::weak_ptr<AppHandle> app;
    SettingsReader read_settings;
    WallClockMs now_ms;
};

void animate_menu_bar_pet(std::shared_ptr<MenuBarPetAnimation const> const& animation)
{
    auto app = animation->app.lock();
    if (!app)
        return;
    auto const duration = menu_bar_pet_pass(*app, animation->read_settings, animation->now_ms());
    // A failed post ends the animation: the loop is gone or going.
    (void)app->post_after(duration, [animation] { animate_menu_bar_pet(animation); });
}

} // namespace

// Every frame is drawn on the main thread anyway; a thread of its own would wake once more per frame, and
// on an idle desktop that wake-up costs more than the frame.
void start_menu_bar_pet_animation(AppHandlePtr const& app, SettingsReader read_settings, WallClockMs now_ms)
{
    auto animation = std::make_shared<MenuBarPetAnimation const>(
        MenuBarPetAnimation { app, std::move(read_settings), std::move(now_ms) });
    // A failed post leaves the start-up frame: the loop is gone or going.
    (void)app->post([animation] { animate_menu_bar_pet(animation); });
}

void trigger_menu_bar_pet_happy(AppHandle& app, SettingsReader const& read_settings, uint64_t now_ms)
{
    record_pet_click(now_ms);
    auto tray = app.tray(MENU_BAR_TRAY_ID);
    if (!tray)
        return;
    PetLook const look = read_pet_look(app, read_settings);
    auto const snapshot = read_snapshot(app);
    MenuBarPetTexts const texts = menu_bar_pet_texts(snapshot);
    std::optional<std::string_view> text;
    if (texts.countdown)
        text = *texts.countdown;
    // Both failures are dropped; the next frame tries again.
    (void)tray->set_icon(menu_bar_pet_icon_with_countdown(look.species, PetBehavior::Happy, 0, text, look.theme));
    (void)tray->set_title(texts.title);
    tray->set_look(menu_bar_tray_look(canonical_pet::canonical_pet_frame(look.species, PetBehavior::Happy, 0), snapshot,
        look.theme, tooltip_language(app, look, snapshot)));
}

} // namespace tindrel::window::pet
