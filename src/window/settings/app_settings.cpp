/*
 * Brings settings into their allowed ranges, writes them as JSON and decides whether native texts
 * are Chinese. Clamping and writing are separate steps: to_json writes the numbers as it finds
 * them, so a caller that needs them in range clamps first. Enumerations are written by name
 * through the json_name overloads, which index the name lists by the enumeration's number.
 */
#include "window/settings/app_settings.h"

#include <algorithm>
#include <cctype>

namespace tindrel::window::settings {

// A new enumerator needs its name at the same index in its list; at() throws std::out_of_range for
// a number past the end.
std::string_view json_name(DisplayMode value) { return DISPLAY_MODE_NAMES.at(static_cast<size_t>(value)); }
std::string_view json_name(LawnPosition value) { return LAWN_POSITION_NAMES.at(static_cast<size_t>(value)); }
std::string_view json_name(PetSpecies value) { return PET_SPECIES_NAMES.at(static_cast<size_t>(value)); }
std::string_view json_name(PixelTheme value) { return PIXEL_THEME_NAMES.at(static_cast<size_t>(value)); }
std::string_view json_name(AppLanguage value) { return APP_LANGUAGE_NAMES.at(static_cast<size_t>(value)); }

namespace {

uint32_t at_least_one_at_most(uint32_t value, uint32_t maximum) { return value == 0 ? 1 : std::min(value, maximum); }

} // namespace

// Works on its own copy, so the caller's record stays as it was. For example, focus minutes of 0
// become 1 and 500 become 180, while a pet speed of 0 is kept.
AppSettings clamp_app_settings(AppSettings settings)
{
    settings.focus_minutes = at_least_one_at_most(settings.focus_minutes, 180);
    settings.short_break_minutes = at_least_one_at_most(settings.short_break_minutes, 60);
    settings.long_break_minutes = at_least_one_at_most(settings.long_break_minutes, 120);
    settings.long_break_interval = at_least_one_at_most(settings.long_break_interval, 12);
    settings.pet_speed = std::min<uint32_t>(settings.pet_speed, 100);
    settings.pet_opacity = std::clamp<uint32_t>(settings.pet_opacity, 20, 100);
    return settings;
}

Json to_json(AppSettings const& settings)
{
    Json json = Json::object();
    json["focusMinutes"] = settings.focus_minutes;
    json["shortBreakMinutes"] = settings.short_break_minutes;
    json["longBreakMinutes"] = settings.long_break_minutes;
    json["longBreakInterval"] = settings.long_break_interval;
    json["displayMode"] = json_name(settings.display_mode);
    json["lawnPosition"] = json_name(settings.lawn_position);
    json["petSpecies"] = json_name(settings.pet_species);
    json["petSpeed"] = settings.pet_speed;
    json["petOpacity"] = settings.pet_opacity;
    json["petFollowMouse"] = settings.pet_follow_mouse;
    json["showDesktopPetCountdown"] = settings.show_desktop_pet_countdown;
    json["focusNotificationsEnabled"] = settings.focus_notifications_enabled;
    json["breakNotificationsEnabled"] = settings.break_notifications_enabled;
    json["autoCheckUpdates"] = settings.auto_check_updates;
    json["pixelTheme"] = json_name(settings.pixel_theme);
    json["language"] = json_name(settings.language);
    return json;
}

bool speaks_chinese(AppLanguage language, std::vector<std::string> const& preferred_languages)
{
    switch (language) {
    case AppLanguage::Zh:
        return true;
    case AppLanguage::En:
        return false;
    case AppLanguage::System:
        break;
    }
    if (preferred_languages.empty())
        return false;
    // Only the first entry counts: "zh-Hans" then "en" is Chinese, "en" then "zh-Hans" is not.
    std::string const& first = preferred_languages.front();
    // The size test guards both index reads, and the cast is needed because std::tolower is
    // undefined for negative char values.
    return first.size() >= 2 && std::tolower(static_cast<unsigned char>(first[0])) == 'z'
        && std::tolower(static_cast<unsigned char>(first[1])) == 'h';
}

} // namespace tindrel::window::settings
