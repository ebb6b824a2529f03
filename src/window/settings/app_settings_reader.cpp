// The reader of AppSettings. Its texts follow one family of forms ("missing field", "invalid
// type", "invalid value", "invalid length", "unknown variant") that the settings view shows as
// they are, so they are built here from the parsed value's kind rather than taken from the parser.
#include "window/settings/app_settings.h"

#include <cstdint>
#include <limits>
#include <string>

namespace tindrel::window::settings {

namespace {

constexpr std::string_view U32_EXPECTED = "u32";

// How a value met is named inside an error text.
std::string describe(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // The parser gives this kind to integers without a minus sign and number_integer to those with
    // one. An integer too large for 64 bits arrives as a float.
    case Json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case Json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
        // Dumping adds the quotes, so the text 25 is named as string "25". The replace handler
        // swaps invalid UTF-8 for U+FFFD, where the default one would throw while an error is
        // being built.
        return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    case Json::value_t::binary:
        return "byte array";
    }
    return "value";
}

std::unexpected<std::string> invalid_type(Json const& value, std::string_view expected)
{
    return Err("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

template <size_t N>
std::unexpected<std::string> unknown_variant(std::string const& name, std::array<std::string_view, N> const& names)
{
    std::string text = "unknown variant `" + name + "`, expected one of ";
    for (size_t i = 0; i < N; ++i) {
        if (i > 0)
            text += ", ";
        text += "`";
        text += names[i];
        text += "`";
    }
    return Err(std::move(text));
}

// The match is exact, case included. read_enum and the species reader cast the position straight
// to an enumerator, so those name tables must keep the order of their enums, counted from 0.
template <size_t N> std::optional<size_t> index_of(std::string_view name, std::array<std::string_view, N> const& names)
{
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return i;
    }
    return std::nullopt;
}

// Only JSON integers count: 25.0 and 1e1 are floats after parsing and are refused by kind.
Result<void> read_into(Json const& value, uint32_t& out)
{
    // Held in 64 bits so the comparison comes before any narrowing: 4294967295 passes, and
    // 4294967296 is refused instead of wrapping to 0.
    constexpr uint64_t max = std::numeric_limits<uint32_t>::max();
    if (value.type() == Json::value_t::number_unsigned) {
        auto number = value.get<uint64_t>();
        if (number > max)
            return Err(
                "invalid value: integer `" + std::to_string(number) + "`, expected " + std::string(U32_EXPECTED));
        out = static_cast<uint32_t>(number);
        return {};
    }
    // A signed integer may also come from a value built in code, so both ends are checked: -1 is
    // refused, while a signed 25 is taken.
    if (value.type() == Json::value_t::number_integer) {
        auto number = value.get<int64_t>();
        if (number < 0 || static_cast<uint64_t>(number) > max)
            return Err(
                "invalid value: integer `" + std::to_string(number) + "`, expected " + std::string(U32_EXPECTED));
        out = static_cast<uint32_t>(number);
        return {};
    }
    return invalid_type(value, U32_EXPECTED);
}

Result<void> read_into(Json const& value, bool& out)
{
    if (!value.is_boolean())
        return invalid_type(value, "a boolean");
    out = value.get<bool>();
    return {};
}

// A name as a string, or an object whose single key is the name and whose value is null.
template <typename E, size_t N>
Result<void> read_enum(Json const& value, std::array<std::string_view, N> const& names, E& out)
{
    if (value.is_string()) {
        auto const& name = value.get_ref<std::string const&>();
        auto index = index_of(name, names);
        if (!index)
            return unknown_variant(name, names);
        out = static_cast<E>(*index);
        return {};
    }
    // The checks run in the order key count, name, value. An unlisted name is thus reported
    // whatever its value, and a listed name holding 1 gives "invalid type: integer `1`, expected
    // unit variant".
    if (value.is_object()) {
        if (value.size() != 1)
            return Err("invalid value: map, expected map with a single key");
        auto entry = value.begin();
        auto index = index_of(entry.key(), names);
        if (!index)
            return unknown_variant(entry.key(), names);
        if (!entry.value().is_null())
            return invalid_type(entry.value(), "unit variant");
        out = static_cast<E>(*index);
        return {};
    }
    return invalid_type(value, "string or map");
}

Result<void> read_into(Json const& value, DisplayMode& out) { return read_enum(value, DISPLAY_MODE_NAMES, out); }
Result<void> read_into(Json const& value, LawnPosition& out) { return read_enum(value, LAWN_POSITION_NAMES, out); }
Result<void> read_into(Json const& value, PixelTheme& out) { return read_enum(value, PIXEL_THEME_NAMES, out); }
Result<void> read_into(Json const& value, AppLanguage& out) { return read_enum(value, APP_LANGUAGE_NAMES, out); }

// The species takes strings only, and also the older names, which all become tomato.
Result<void> read_into(Json const& value, PetSpecies& out)
{
    // Unlike read_enum, this refuses the object form. A document that went through
    // migrate_settings_document already holds a current name or "tomato" here, if it has the key
    // at all.
    if (!value.is_string())
        return invalid_type(value, "a string");
    auto const& name = value.get_ref<std::string const&>();
    if (auto index = index_of(name, PET_SPECIES_NAMES)) {
        out = static_cast<PetSpecies>(*index);
        return {};
    }
    if (index_of(name, OLDER_PET_SPECIES_NAMES)) {
        out = PetSpecies::Tomato;
        return {};
    }
    // Only the current names are listed; the older ones are accepted but not offered.
    return unknown_variant(name, PET_SPECIES_NAMES);
}

// Both readers walk one table of these, so a key behaves alike in either form. A new entry also
// changes the array's size and the "17 elements" text in read_array, and one put in the middle
// shifts the array position of all later fields.
struct Field {
    std::string_view key;
    // An absent optional key keeps the value AppSettings starts with. Null does not count as
    // absent: it goes to the reader, which refuses it.
    bool required;
    // The captureless lambdas convert to this plain pointer, which lets the table be constexpr;
    // the member's type picks the read_into overload.
    Result<void> (*read)(Json const&, AppSettings&);
};

// Declaration order: the order of array positions and of missing-key reports.
constexpr std::array<Field, 17> FIELDS { {
    { "focusMinutes", true, [](Json const& v, AppSettings& s) { return read_into(v, s.focus_minutes); } },
    { "shortBreakMinutes", true, [](Json const& v, AppSettings& s) { return read_into(v, s.short_break_minutes); } },
    { "longBreakMinutes", true, [](Json const& v, AppSettings& s) { return read_into(v, s.long_break_minutes); } },
    { "longBreakInterval", true, [](Json const& v, AppSettings& s) { return read_into(v, s.long_break_interval); } },
    { "displayMode", true, [](Json const& v, AppSettings& s) { return read_into(v, s.display_mode); } },
    { "lawnPosition", false, [](Json const& v, AppSettings& s) { return read_into(v, s.lawn_position); } },
    { "petSpecies", false, [](Json const& v, AppSettings& s) { return read_into(v, s.pet_species); } },
    { "petSpeed", true, [](Json const& v, AppSettings& s) { return read_into(v, s.pet_speed); } },
    { "petOpacity", true, [](Json const& v, AppSettings& s) { return read_into(v, s.pet_opacity); } },
    { "petFollowMouse", false, [](Json const& v, AppSettings& s) { return read_into(v, s.pet_follow_mouse); } },
    { "showDesktopPetCountdown", false,
        [](Json const& v, AppSettings& s) { return read_into(v, s.show_desktop_pet_countdown); } },
    { "focusNotificationsEnabled", false,
        [](Json const& v, AppSettings& s) { return read_into(v, s.focus_notifications_enabled); } },
    { "breakNotificationsEnabled", false,
        [](Json const& v, AppSettings& s) { return read_into(v, s.break_notifications_enabled); } },
    { "notificationsEnabled", false,
        [](Json const& v, AppSettings& s) { return read_into(v, s.notifications_enabled); } },
    { "autoCheckUpdates", false, [](Json const& v, AppSettings& s) { return read_into(v, s.auto_check_updates); } },
    { "pixelTheme", false, [](Json const& v, AppSettings& s) { return read_into(v, s.pixel_theme); } },
    { "language", false, [](Json const& v, AppSettings& s) { return read_into(v, s.language); } },
} };

// Values are read first and missing keys looked for afterwards, so a bad value is reported even
// when a required key is absent too. Keys that match no field are skipped.
Result<AppSettings> read_object(Json const& object)
{
    AppSettings settings;
    std::array<bool, FIELDS.size()> present {};
    for (auto const& [key, value] : object.items()) {
        for (size_t i = 0; i < FIELDS.size(); ++i) {
            if (FIELDS[i].key != key)
                continue;
            if (auto read = FIELDS[i].read(value, settings); !read)
                return Err(std::move(read.error()));
            present[i] = true;
            break;
        }
    }
    for (size_t i = 0; i < FIELDS.size(); ++i) {
        if (FIELDS[i].required && !present[i])
            return Err("missing field `" + std::string(FIELDS[i].key) + "`");
    }
    return settings;
}

// Element i feeds FIELDS[i], so the nine elements up to petOpacity must be there. The length
// reported for a short array is the first required position it lacks, not its size: five elements
// pass over the optional positions 5 and 6 and give "invalid length 7".
Result<AppSettings> read_array(Json const& array)
{
    AppSettings settings;
    for (size_t i = 0; i < FIELDS.size(); ++i) {
        if (i < array.size()) {
            if (auto read = FIELDS[i].read(array[i], settings); !read)
                return Err(std::move(read.error()));
        } else if (FIELDS[i].required) {
            return Err("invalid length " + std::to_string(i) + ", expected struct AppSettings with 17 elements");
        }
    }
    // Checked after the elements, so a wrong value among the first 17 is reported before the
    // surplus.
    if (array.size() > FIELDS.size())
        return Err("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
    return settings;
}

} // namespace

// Numbers are only checked to fit 32 bits here; read_settings_unlocked clamps the record
// afterwards. Both readers fill a local record, so a failure hands out no half-read settings.
Result<AppSettings> app_settings_from_json(Json const& value)
{
    if (value.is_object())
        return read_object(value);
    if (value.is_array())
        return read_array(value);
    return invalid_type(value, "struct AppSettings");
}

} // namespace tindrel::window::settings
