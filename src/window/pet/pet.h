#pragma once

// The pets' shared behaviour rule and the menu-bar pet: the tray icon frames with the countdown and their animation.
// Uses the atlas, the settings reader and the timer snapshot; reaches the tray only through the application handle.

#include "framework/app_handle.h"
#include "framework/guarded.h"
#include "framework/result.h"
#include "framework/rgba_frame.h"
#include "timer/engine.h"
#include "window/pet/pet_behavior.h"
#include "window/settings/app_settings.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tindrel::window::pet {

// The menu-bar pet: the animated tray icon with the remaining time beside the pet.

inline constexpr std::string_view MENU_BAR_TRAY_ID = "tindrel-tray";
inline constexpr std::string_view MENU_BAR_IDLE_TITLE = "Tindrel";
inline constexpr uint32_t MENU_BAR_ICON_HEIGHT = 18;

// The 3 x 5 dot font of "0" to ":": five rows per glyph, bit 2 the left column, bit 0 the right.
inline constexpr char COUNTDOWN_FIRST_CHAR = '0';
inline constexpr char COUNTDOWN_LAST_CHAR = ':';
inline constexpr std::array<std::array<uint8_t, 5>, 11> countdownFont { {
    { 0b111, 0b101, 0b101, 0b101, 0b111 }, // 0
    { 0b010, 0b110, 0b010, 0b010, 0b111 }, // 1
    { 0b111, 0b001, 0b111, 0b100, 0b111 }, // 2
    { 0b111, 0b001, 0b111, 0b001, 0b111 }, // 3
    { 0b101, 0b101, 0b111, 0b001, 0b001 }, // 4
    { 0b111, 0b100, 0b111, 0b001, 0b111 }, // 5
    { 0b111, 0b100, 0b111, 0b101, 0b111 }, // 6
    { 0b111, 0b001, 0b010, 0b010, 0b010 }, // 7
    { 0b111, 0b101, 0b111, 0b101, 0b111 }, // 8
    { 0b111, 0b101, 0b111, 0b001, 0b111 }, // 9
    { 0b000, 0b010, 0b000, 0b010, 0b000 }, // :
} };

inline bool is_countdown_char(char c) { return c >= COUNTDOWN_FIRST_CHAR && c <= COUNTDOWN_LAST_CHAR; }
inline bool countdown_dot(char c, uint32_t row, uint32_t column)
{
    return (countdownFont[static_cast<size_t>(c - COUNTDOWN_FIRST_CHAR)][row] >> (2 - column)) & 1;
}
// How many characters of the text the font can draw; the others take no place.
uint32_t countdown_char_count(std::optional<std::string_view> text);

// The accent colour of each theme (alpha 255): countdown dots and the bubble's tag.
using Rgba = std::array<uint8_t, 4>;
Rgba theme_accent(settings::PixelTheme theme);

// The remaining time as minutes and seconds, each at least two digits: 1500 s gives "25:00".
std::string countdown_text(uint32_t remaining_seconds);

// The countdown and tray title for a timer snapshot: a countdown and the empty title whenever the
// timer is not idle, otherwise no countdown and the product name.
struct MenuBarPetTexts {
    std::optional<std::string> countdown;
    std::string title;
};
MenuBarPetTexts menu_bar_pet_texts(std::optional<timer::TimerSnapshot> const& snapshot);

// The working values of the icon in progress; only the holder of the render lock touches them.
struct MenuBarIconWork {
    uint32_t width { 0 };
    uint32_t pet_x_offset { 0 };
};
// Serialises icon renders: the working values must never be shared by two renders.
inline Guarded<MenuBarIconWork> MENU_BAR_ICON_RENDER_LOCK;

// The W x 18 tray icon: the pet scaled to 18, walking across 36 pixels when it walks, and the
// countdown text to its right in the theme's accent.
RgbaFrame menu_bar_pet_icon_with_countdown(settings::PetSpecies species, PetBehavior behavior, uint64_t counter,
    std::optional<std::string_view> text, settings::PixelTheme theme);

// One tray frame.
struct MenuBarPetFrame {
    RgbaFrame icon;
    std::optional<std::string> title;
    // The same frame for square tray slots: the pet, its countdown as label or inside the square, the tooltip.
    TrayLook look;
};

// Sets a frame on the application's tray: icon, then title, then the square look; a failure of either
// is dropped and the others still run. No tray: nothing happens.
void apply_menu_bar_pet_frame(AppHandle& app, MenuBarPetFrame const& frame);

// Where the pets read the settings; an error falls back to speed 50, tomato, tomato.
using SettingsReader = std::function<Result<settings::AppSettings>(AppHandle&)>;
// The built-in defaults, for tests and until the settings file store is wired in.
Result<settings::AppSettings> builtin_settings_reader(AppHandle&);

// Start-up: records the interaction time, then shows the idle pet with the title "Tindrel".
// No tray is success; a failed title or icon is answered.
Result<void> setup_menu_bar_pet(AppHandle& app, settings::PetSpecies species, uint64_t now_ms = wall_clock_ms());

// One step of the animation at now (main thread): renders the frame, sets it on the tray, and answers how long
// it shows.
std::chrono::nanoseconds menu_bar_pet_pass(AppHandle& app, SettingsReader const& read_settings, uint64_t now_ms);

// Animates the tray pet on the main thread's timers: a step as soon as the loop is free, then one each time a
// frame's duration has passed, for as long as the loop runs. Callable from any thread.
void start_menu_bar_pet_animation(
    AppHandlePtr const& app, SettingsReader read_settings, WallClockMs now_ms = wall_clock_ms);

// How the pets' worker threads wait between frames; tests hand in their own.
using Sleeper = std::function<void(std::chrono::nanoseconds)>;

// A tray click (main thread): every pet turns happy, and the tray shows the happy pet at once.
void trigger_menu_bar_pet_happy(AppHandle& app, SettingsReader const& read_settings, uint64_t now_ms = wall_clock_ms());

} // namespace tindrel::window::pet
