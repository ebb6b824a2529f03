#pragma once

// The settings: the record, its reader, the settings.json document and file store, and the save that applies it.
// The record and store use no window; the save and settings_open reach the pets, display modes and placement.

#include "framework/json.h"
#include "framework/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::window::settings {

// Each enumeration is a small number: its position in the list of JSON names. Renderers index
// colour and species tables by these numbers.
enum class DisplayMode : uint8_t { MenuBar = 0, Desktop = 1, Lawn = 2, Notch = 3 };
enum class LawnPosition : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
enum class PetSpecies : uint8_t { Fox = 0, Kitten = 1, Rabbit = 2, Tomato = 3, Pupply = 4, Pig = 5 };
enum class PixelTheme : uint8_t { Warm = 0, Native = 1, Neon = 2, Pink = 3, Tomato = 4 };
enum class AppLanguage : uint8_t { System = 0, Zh = 1, En = 2 };

// The one record of user settings, fields in declaration order (the order of the written JSON).
// The default member values are the built-in defaults.
struct AppSettings {
    uint32_t focus_minutes { 25 };
    uint32_t short_break_minutes { 5 };
    uint32_t long_break_minutes { 15 };
    uint32_t long_break_interval { 4 };
    DisplayMode display_mode { DisplayMode::MenuBar };
    LawnPosition lawn_position { LawnPosition::Bottom };
    PetSpecies pet_species { PetSpecies::Tomato };
    uint32_t pet_speed { 50 };
    uint32_t pet_opacity { 100 };
    bool pet_follow_mouse { false };
    bool show_desktop_pet_countdown { true };
    bool focus_notifications_enabled { true };
    bool break_notifications_enabled { true };
    bool notifications_enabled { true }; // older combined flag: read, never written
    bool auto_check_updates { true };
    PixelTheme pixel_theme { PixelTheme::Tomato };
    AppLanguage language { AppLanguage::System };

    bool operator==(AppSettings const&) const = default;
};

// JSON names in number order: the name of value n is at index n.
inline constexpr std::array<std::string_view, 4> DISPLAY_MODE_NAMES { "menuBar", "desktop", "lawn", "notch" };
inline constexpr std::array<std::string_view, 4> LAWN_POSITION_NAMES { "top", "bottom", "left", "right" };
inline constexpr std::array<std::string_view, 6> PET_SPECIES_NAMES { "fox", "kitten", "rabbit", "tomato", "pupply",
    "pig" };
inline constexpr std::array<std::string_view, 5> PIXEL_THEME_NAMES { "warm", "native", "neon", "pink", "tomato" };
inline constexpr std::array<std::string_view, 3> APP_LANGUAGE_NAMES { "system", "zh", "en" };
// Species of earlier versions; each reads as tomato and is never written.
inline constexpr std::array<std::string_view, 5> OLDER_PET_SPECIES_NAMES { "turtle", "sprout", "dolphin", "whitePup",
    "blueEyePup" };

std::string_view json_name(DisplayMode value);
std::string_view json_name(LawnPosition value);
std::string_view json_name(PetSpecies value);
std::string_view json_name(PixelTheme value);
std::string_view json_name(AppLanguage value);

// Whether the native texts (the tray's, the quick-action bubble's) are Chinese: the setting, or with `System` the
// desktop's first preferred language (BCP 47, any case).
bool speaks_chinese(AppLanguage language, std::vector<std::string> const& preferred_languages);

// Timer lengths to 1..max, pet speed to at most 100, opacity to 20..100; nothing else changes.
AppSettings clamp_app_settings(AppSettings settings);

// The 16 written keys in declaration order; `notificationsEnabled` is never written.
Json to_json(AppSettings const& settings);

// Reads an object (exact keys, unknown keys ignored, ten optional keys defaulted) or an array
// (fields by position, 17 at most). No clamping. The error texts are shown to the user.
Result<AppSettings> app_settings_from_json(Json const& value);

} // namespace tindrel::window::settings
