/*
 * Checks how AppSettings goes to JSON and back, how its numbers are cut to their ranges and how
 * the language is chosen. The reader takes an object or an array and gives either a whole record
 * or one error text, which the tests compare word for word. Reading and clamping are separate
 * steps: the reader accepts any number that fits 32 unsigned bits, and clamp_app_settings does the
 * cutting. Many cases change a single key of a valid object, so the outcome can be traced to that
 * key.
 */
#include "window/settings/app_settings.h"

#include <gtest/gtest.h>

#include <functional>

namespace tindrel::window::settings {
namespace {

// The seven required keys with values other than the defaults where that shows a fault.
Json required_keys()
{
    return Json::parse(R"({"focusMinutes":30,"shortBreakMinutes":6,"longBreakMinutes":20,"longBreakInterval":3,
        "displayMode":"desktop","petSpeed":70,"petOpacity":80})");
}

// Replaces the key or adds it. The object is built afresh on each call, so no case sees the change
// of another.
Json with(std::string const& key, Json value)
{
    Json object = required_keys();
    object[key] = std::move(value);
    return object;
}

// A value that is wrongly accepted gives a marker text unlike the expected errors. The comparison
// then fails with a clear message, and error() is not called on a successful result.
std::string read_error(Json const& value)
{
    auto read = app_settings_from_json(value);
    return read ? std::string("<read without error>") : read.error();
}

TEST(AppSettingsWriter, writes_sixteen_keys_in_declaration_order_without_the_older_flag)
{
    // Comparing the whole text fixes the order of the keys as well as their names and defaults. A
    // new, moved or renamed key has to be changed here too. The key left out is
    // notificationsEnabled.
    EXPECT_EQ(to_json(AppSettings {}).dump(),
        R"({"focusMinutes":25,"shortBreakMinutes":5,"longBreakMinutes":15,"longBreakInterval":4,)"
        R"("displayMode":"menuBar","lawnPosition":"bottom","petSpecies":"tomato","petSpeed":50,"petOpacity":100,)"
        R"("petFollowMouse":false,"showDesktopPetCountdown":true,"focusNotificationsEnabled":true,)"
        R"("breakNotificationsEnabled":true,"autoCheckUpdates":true,"pixelTheme":"tomato","language":"system"})");
}

TEST(AppSettingsWriter, enumeration_names_follow_their_numbers)
{
    // Notch and Right come last in their lists of names, so a name missing earlier in either list
    // would shift them and show up here.
    AppSettings settings;
    settings.display_mode = DisplayMode::Notch;
    settings.lawn_position = LawnPosition::Right;
    settings.pet_species = PetSpecies::Pupply;
    settings.pixel_theme = PixelTheme::Neon;
    settings.language = AppLanguage::Zh;
    auto json = to_json(settings);
    EXPECT_EQ(json["displayMode"], "notch");
    EXPECT_EQ(json["lawnPosition"], "right");
    EXPECT_EQ(json["petSpecies"], "pupply");
    EXPECT_EQ(json["pixelTheme"], "neon");
    EXPECT_EQ(json["language"], "zh");
}

TEST(AppSettingsReader, record_written_and_read_back_is_the_same_but_the_older_flag)
{
    // Values differ from the defaults, so a field that is lost on the way comes back as its
    // default and is noticed. 0, 4294967295 and 250 lie outside the clamped ranges and must
    // survive, because neither writing nor reading clamps.
    AppSettings settings;
    settings.focus_minutes = 0;
    settings.long_break_interval = 4294967295u;
    settings.display_mode = DisplayMode::Lawn;
    settings.lawn_position = LawnPosition::Left;
    settings.pet_species = PetSpecies::Pig;
    settings.pet_opacity = 250;
    settings.pet_follow_mouse = true;
    settings.show_desktop_pet_countdown = false;
    settings.focus_notifications_enabled = false;
    settings.break_notifications_enabled = false;
    settings.notifications_enabled = false;
    settings.auto_check_updates = false;
    settings.pixel_theme = PixelTheme::Warm;
    settings.language = AppLanguage::En;

    // Going through text and parsing it again tests what a stored copy would give, including how
    // the parser classes the numbers.
    auto read = app_settings_from_json(Json::parse(to_json(settings).dump()));
    ASSERT_TRUE(read) << read.error();
    AppSettings expected = settings;
    // The writer leaves this flag out, so the false set above is lost and the reader fills in the
    // default, true.
    expected.notifications_enabled = true;
    EXPECT_EQ(*read, expected);
}

TEST(AppSettingsReader, required_keys_alone_give_defaults_for_the_rest)
{
    auto read = app_settings_from_json(required_keys());
    ASSERT_TRUE(read) << read.error();
    // Starts from the defaults, so the comparison also covers the ten fields that the seven keys
    // do not set.
    AppSettings expected;
    expected.focus_minutes = 30;
    expected.short_break_minutes = 6;
    expected.long_break_minutes = 20;
    expected.long_break_interval = 3;
    expected.display_mode = DisplayMode::Desktop;
    expected.pet_speed = 70;
    expected.pet_opacity = 80;
    EXPECT_EQ(*read, expected);
}

TEST(AppSettingsReader, accepted_values)
{
    struct Case {
        char const* key;
        char const* value;
        std::function<bool(AppSettings const&)> holds;
    };
    // An enumeration may be a plain name or an object with that name as its only key and null as
    // its value. Five species names outside the current list, from "turtle" to "blueEyePup", read
    // as Tomato instead of failing. Unknown keys are ignored whatever they hold; "FocusMinutes" is
    // one of them because case counts, so the 30 from required_keys stays.
    Case const cases[] = {
        { "focusMinutes", "0", [](auto const& s) { return s.focus_minutes == 0; } }, // clamping is not reading
        { "petSpeed", "4294967295", [](auto const& s) { return s.pet_speed == 4294967295u; } },
        { "petOpacity", "-0", [](auto const& s) { return s.pet_opacity == 0; } },
        { "displayMode", R"("notch")", [](auto const& s) { return s.display_mode == DisplayMode::Notch; } },
        { "displayMode", R"({"lawn":null})", [](auto const& s) { return s.display_mode == DisplayMode::Lawn; } },
        { "lawnPosition", R"({"top":null})", [](auto const& s) { return s.lawn_position == LawnPosition::Top; } },
        { "pixelTheme", R"("pink")", [](auto const& s) { return s.pixel_theme == PixelTheme::Pink; } },
        { "language", R"({"en":null})", [](auto const& s) { return s.language == AppLanguage::En; } },
        { "petSpecies", R"("fox")", [](auto const& s) { return s.pet_species == PetSpecies::Fox; } },
        { "petSpecies", R"("pupply")", [](auto const& s) { return s.pet_species == PetSpecies::Pupply; } },
        { "petSpecies", R"("turtle")", [](auto const& s) { return s.pet_species == PetSpecies::Tomato; } },
        { "petSpecies", R"("sprout")", [](auto const& s) { return s.pet_species == PetSpecies::Tomato; } },
        { "petSpecies", R"("dolphin")", [](auto const& s) { return s.pet_species == PetSpecies::Tomato; } },
        { "petSpecies", R"("whitePup")", [](auto const& s) { return s.pet_species == PetSpecies::Tomato; } },
        { "petSpecies", R"("blueEyePup")", [](auto const& s) { return s.pet_species == PetSpecies::Tomato; } },
        { "notificationsEnabled", "false", [](auto const& s) { return !s.notifications_enabled; } },
        { "laterVersionKey", R"({"anything":[1,2.5,"x"]})", [](auto const& s) { return s.pet_speed == 70; } },
        { "FocusMinutes", R"("not a number")", [](auto const& s) { return s.focus_minutes == 30; } },
    };
    for (auto const& c : cases) {
        auto read = app_settings_from_json(with(c.key, Json::parse(c.value)));
        // Ends the test at the first refusal, because the next line dereferences the result.
        ASSERT_TRUE(read) << c.key << " = " << c.value << ": " << read.error();
        EXPECT_TRUE(c.holds(*read)) << c.key << " = " << c.value;
    }
}

TEST(AppSettingsReader, refused_values_name_what_was_met_and_what_was_expected)
{
    // Both lists are in the order the messages print them. The species list leaves out the extra
    // names that are read as Tomato.
    std::string const modes = "one of `menuBar`, `desktop`, `lawn`, `notch`";
    std::string const species = "one of `fox`, `kitten`, `rabbit`, `tomato`, `pupply`, `pig`";
    struct Case {
        char const* key;
        char const* value;
        std::string error;
    };
    // The kind of JSON number decides, not its value: 25.0 and 1e1 are floating point and refused
    // although they are whole. -1 and 4294967296, one above the largest 32-bit value, are
    // integers, so the message says "invalid value" rather than "invalid type". petSpecies accepts
    // only a string, so the object form that works for displayMode is an error there.
    Case const cases[] = {
        { "focusMinutes", "25.0", "invalid type: floating point `25.0`, expected u32" },
        { "focusMinutes", "1e1", "invalid type: floating point `10.0`, expected u32" },
        { "focusMinutes", "-1", "invalid value: integer `-1`, expected u32" },
        { "focusMinutes", "4294967296", "invalid value: integer `4294967296`, expected u32" },
        { "shortBreakMinutes", R"("5")", R"(invalid type: string "5", expected u32)" },
        { "petSpeed", "null", "invalid type: null, expected u32" },
        { "petOpacity", "true", "invalid type: boolean `true`, expected u32" },
        { "longBreakInterval", "[4]", "invalid type: sequence, expected u32" },
        { "petFollowMouse", R"("true")", R"(invalid type: string "true", expected a boolean)" },
        { "autoCheckUpdates", "1", "invalid type: integer `1`, expected a boolean" },
        { "notificationsEnabled", "null", "invalid type: null, expected a boolean" },
        { "displayMode", R"("Lawn")", "unknown variant `Lawn`, expected " + modes },
        { "displayMode", R"({"Lawn":null})", "unknown variant `Lawn`, expected " + modes },
        { "displayMode", "2", "invalid type: integer `2`, expected string or map" },
        { "displayMode", "null", "invalid type: null, expected string or map" },
        { "displayMode", "{}", "invalid value: map, expected map with a single key" },
        { "displayMode", R"({"lawn":null,"desktop":null})", "invalid value: map, expected map with a single key" },
        { "displayMode", R"({"lawn":1})", "invalid type: integer `1`, expected unit variant" },
        { "lawnPosition", R"("middle")", "unknown variant `middle`, expected one of `top`, `bottom`, `left`, `right`" },
        { "pixelTheme", R"("dark")",
            "unknown variant `dark`, expected one of `warm`, `native`, `neon`, `pink`, `tomato`" },
        { "language", R"("fr")", "unknown variant `fr`, expected one of `system`, `zh`, `en`" },
        { "petSpecies", R"("puppy")", "unknown variant `puppy`, expected " + species },
        { "petSpecies", R"("Fox")", "unknown variant `Fox`, expected " + species },
        { "petSpecies", "3", "invalid type: integer `3`, expected a string" },
        { "petSpecies", R"({"fox":null})", "invalid type: map, expected a string" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read_error(with(c.key, Json::parse(c.value))), c.error) << c.key << " = " << c.value;
}

TEST(AppSettingsReader, missing_required_keys_are_reported_in_declaration_order)
{
    // With several keys missing only the first is named; once focusMinutes is present, the report
    // moves on to the next.
    EXPECT_EQ(read_error(Json::object()), "missing field `focusMinutes`");
    EXPECT_EQ(read_error(Json { { "focusMinutes", 25 } }), "missing field `shortBreakMinutes`");
    // Each key is removed from an otherwise complete object, so it is the only one that can be
    // reported.
    for (char const* key : { "longBreakInterval", "displayMode", "petSpeed", "petOpacity" }) {
        Json object = required_keys();
        object.erase(key);
        EXPECT_EQ(read_error(object), std::string("missing field `") + key + "`");
    }
    // Keys are matched exactly, case included.
    Json object = required_keys();
    object.erase("petSpeed");
    object["PetSpeed"] = 50;
    EXPECT_EQ(read_error(object), "missing field `petSpeed`");
}

TEST(AppSettingsReader, values_are_checked_before_missing_keys)
{
    // All seven required keys are missing as well, yet the wrong type is reported. The keys that
    // are present are read first, and the search for missing ones comes after.
    EXPECT_EQ(read_error(Json { { "petSpecies", 1 } }), "invalid type: integer `1`, expected a string");
}

TEST(AppSettingsReader, other_json_values_are_refused)
{
    // Only an object or an array can hold the record; the kinds below are refused as a whole,
    // before any field is looked at.
    EXPECT_EQ(read_error(Json(nullptr)), "invalid type: null, expected struct AppSettings");
    EXPECT_EQ(read_error(Json("x")), R"(invalid type: string "x", expected struct AppSettings)");
    EXPECT_EQ(read_error(Json::parse("25")), "invalid type: integer `25`, expected struct AppSettings");
    EXPECT_EQ(read_error(Json(false)), "invalid type: boolean `false`, expected struct AppSettings");
    EXPECT_EQ(read_error(Json::parse("2.5")), "invalid type: floating point `2.5`, expected struct AppSettings");
}

TEST(AppSettingsReader, array_gives_fields_by_position)
{
    // Nine elements are the least an array can have: petOpacity, the last required field, is
    // ninth. lawnPosition and petSpecies may be left out of an object, but here they need their
    // places, sixth and seventh, to keep the later ones in line.
    auto nine = Json::parse(R"([30, 6, 20, 3, "lawn", "top", "fox", 70, 80])");
    auto read = app_settings_from_json(nine);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->focus_minutes, 30u);
    EXPECT_EQ(read->display_mode, DisplayMode::Lawn);
    EXPECT_EQ(read->lawn_position, LawnPosition::Top);
    EXPECT_EQ(read->pet_species, PetSpecies::Fox);
    EXPECT_EQ(read->pet_opacity, 80u);
    // Fields beyond the end of the array take their defaults, just as absent keys do.
    EXPECT_FALSE(read->pet_follow_mouse);
    EXPECT_EQ(read->language, AppLanguage::System);

    // All seventeen positions, including the flag that the writer leaves out. The six booleans are
    // each the opposite of their default, so a position that was skipped would show.
    auto full = Json::parse(
        R"([30, 6, 20, 3, {"notch":null}, "top", "fox", 70, 80, true, false, false, false, false, false, "pink", "zh"])");
    read = app_settings_from_json(full);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->display_mode, DisplayMode::Notch);
    EXPECT_TRUE(read->pet_follow_mouse);
    EXPECT_FALSE(read->notifications_enabled); // position 13
    EXPECT_FALSE(read->auto_check_updates);
    EXPECT_EQ(read->pixel_theme, PixelTheme::Pink);
    EXPECT_EQ(read->language, AppLanguage::Zh);
}

TEST(AppSettingsReader, array_errors)
{
    EXPECT_EQ(read_error(Json::array()), "invalid length 0, expected struct AppSettings with 17 elements");
    // The length in the message counts the positions passed before the first required one that is
    // missing, not the elements given. After five elements, the sixth and seventh fall back to
    // defaults and petSpeed is missing, hence 7.
    EXPECT_EQ(read_error(Json::parse(R"([25, 5, 15, 4, "menuBar"])")),
        "invalid length 7, expected struct AppSettings with 17 elements");
    EXPECT_EQ(read_error(Json::parse(R"([25, 5, 15, 4, "menuBar", "top", "fox", 50])")),
        "invalid length 8, expected struct AppSettings with 17 elements");

    // One element too many. Here the message does give the real size, 18.
    auto eighteen = Json::parse(
        R"([25, 5, 15, 4, "menuBar", "top", "fox", 50, 100, true, true, true, true, true, true, "pink", "zh", 0])");
    EXPECT_EQ(read_error(eighteen), "invalid length 18, expected fewer elements in array");

    // A bad element gives the same text as a bad value under a key, with no mention of its
    // position.
    EXPECT_EQ(read_error(Json::parse(R"([25, 5, 15, 4, "desk", "top", "fox", 50, 100])")),
        "unknown variant `desk`, expected one of `menuBar`, `desktop`, `lawn`, `notch`");
    // The tenth element is petFollowMouse, which does not take 1 for true.
    EXPECT_EQ(read_error(Json::parse(R"([25, 5, 15, 4, "lawn", "top", "fox", 50, 100, 1])")),
        "invalid type: integer `1`, expected a boolean");
}

TEST(AppSettingsClamp, cuts_the_six_numbers_to_their_ranges)
{
    struct Case {
        // A pointer to member lets one loop set and compare whichever field a case names.
        uint32_t AppSettings::*field;
        uint32_t given;
        uint32_t clamped;
    };
    // The cases probe just outside and on the limits. Most lower limits are 1, but a speed of 0 is
    // allowed and opacity does not go below 20. The last case guards against signed arithmetic:
    // 4294967295 taken as -1 would come out as 20, not 100.
    Case const cases[] = {
        { &AppSettings::focus_minutes, 0, 1 },
        { &AppSettings::focus_minutes, 180, 180 },
        { &AppSettings::focus_minutes, 181, 180 },
        { &AppSettings::short_break_minutes, 0, 1 },
        { &AppSettings::short_break_minutes, 61, 60 },
        { &AppSettings::long_break_minutes, 121, 120 },
        { &AppSettings::long_break_interval, 13, 12 },
        { &AppSettings::long_break_interval, 0, 1 },
        { &AppSettings::pet_speed, 0, 0 },
        { &AppSettings::pet_speed, 101, 100 },
        { &AppSettings::pet_opacity, 0, 20 },
        { &AppSettings::pet_opacity, 20, 20 },
        { &AppSettings::pet_opacity, 21, 21 },
        { &AppSettings::pet_opacity, 250, 100 },
        { &AppSettings::pet_opacity, 4294967295u, 100 },
    };
    for (auto const& c : cases) {
        AppSettings settings;
        settings.*c.field = c.given;
        // Copied whole and then changed in one field, so the comparison also fails if clamping
        // touches another field.
        AppSettings expected = settings;
        expected.*c.field = c.clamped;
        EXPECT_EQ(clamp_app_settings(settings), expected) << "given " << c.given;
    }
}

TEST(AppSettingsClamp, leaves_enumerations_and_flags_alone)
{
    // The numbers keep their defaults, which lie within the ranges, so the record must come back
    // equal. Clamping keeps a false notifications_enabled, which writing to JSON does not.
    AppSettings settings;
    settings.display_mode = DisplayMode::Notch;
    settings.pet_species = PetSpecies::Kitten;
    settings.notifications_enabled = false;
    settings.pet_follow_mouse = true;
    EXPECT_EQ(clamp_app_settings(settings), settings);
}

} // namespace
TEST(QuickActionLanguage, system_speaks_chinese_when_the_first_preferred_language_is_zh)
{
    struct Case {
        AppLanguage language;
        std::vector<std::string> preferred;
        bool chinese;
    };
    // The expected answers follow the same rule as tray_language in the tray icon tests: the
    // setting decides unless it is System, and then the first preferred entry alone does. "en-GB"
    // before "zh-Hans" therefore gives false.
    Case const cases[] = {
        { AppLanguage::System, { "ZH-hk", "en-US" }, true },
        { AppLanguage::System, { "zh-Hans-CN" }, true },
        { AppLanguage::System, { "en-GB", "zh-Hans" }, false },
        { AppLanguage::System, { "z" }, false },
        { AppLanguage::System, {}, false },
        { AppLanguage::Zh, { "en-GB" }, true },
        { AppLanguage::En, { "zh-Hans" }, false },
    };
    // The failure message tests for an empty list first, because front() on an empty vector is
    // undefined.
    for (auto const& c : cases)
        EXPECT_EQ(speaks_chinese(c.language, c.preferred), c.chinese)
            << static_cast<int>(c.language) << " " << (c.preferred.empty() ? "" : c.preferred.front());
}

} // namespace tindrel::window::settings
