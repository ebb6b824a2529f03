#pragma once

#include <cstdint>

namespace tindrel::window {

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

} // namespace tindrel::window
