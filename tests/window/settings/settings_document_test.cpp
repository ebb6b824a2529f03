/*
 * Checks the limits and messages of the text parser and the in-memory migration of older
 * documents, without touching a settings file. The parser is held to its nesting limit and to
 * strict JSON; the migration is judged both by its answer and by the exact text it leaves.
 */
#include "window/settings/settings_document.h"

#include <gtest/gtest.h>

namespace tindrel::window::settings {
namespace {

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(SettingsDocument, nesting_is_limited_but_brackets_in_strings_do_not_count)
{
    EXPECT_TRUE(parse_settings_text(nested(SETTINGS_MAX_NESTING)));
    auto refused = parse_settings_text("\n  " + nested(SETTINGS_MAX_NESTING + 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "parse error at line 2, column 131: nesting deeper than 128 levels");

    std::string brackets(500, '[');
    // The escaped quote after the 500 brackets must not end the string early; only the object and
    // the array `b` count as levels.
    auto in_string = parse_settings_text(R"({"a": ")" + brackets + R"(\"", "b": [)" + "]}");
    ASSERT_TRUE(in_string) << in_string.error();
    EXPECT_EQ((*in_string)["a"], brackets + "\"");
}

TEST(SettingsDocument, parse_errors_carry_the_position_without_the_library_id)
{
    auto refused = parse_settings_text("{\n  \"a\": tru }");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("parse error at line 2, column ")) << refused.error();
    EXPECT_FALSE(parse_settings_text("1e999")); // overflows a double
    EXPECT_FALSE(parse_settings_text("{} {}"));
    EXPECT_FALSE(parse_settings_text("// comment\n{}"));
}

TEST(SettingsDocument, migration_touches_only_what_it_must)
{
    struct Case {
        char const* before;
        char const* after;
        bool migrated;
    };
    // Null or an unknown species becomes tomato. The combined flag only fills in a missing key: a
    // null that is present stays, and 0 is no boolean, so nothing is derived from it.
    Case const cases[] = {
        { R"({"petSpecies":"fox"})", R"({"petSpecies":"fox"})", false },
        { R"({"petSpecies":"whitePup"})", R"({"petSpecies":"tomato"})", true },
        { R"({"petSpecies":null,"x":1})", R"({"petSpecies":"tomato","x":1})", true },
        { R"({"notificationsEnabled":false,"focusNotificationsEnabled":true})",
            R"({"notificationsEnabled":false,"focusNotificationsEnabled":true,"breakNotificationsEnabled":false})",
            true },
        { R"({"notificationsEnabled":true,"focusNotificationsEnabled":1,"breakNotificationsEnabled":null})",
            R"({"notificationsEnabled":true,"focusNotificationsEnabled":1,"breakNotificationsEnabled":null})", false },
        { R"({"notificationsEnabled":0})", R"({"notificationsEnabled":0})", false },
        { R"(["turtle"])", R"(["turtle"])", false },
    };
    for (auto const& c : cases) {
        auto document = Json::parse(c.before);
        EXPECT_EQ(migrate_settings_document(document), c.migrated) << c.before;
        EXPECT_EQ(document.dump(), c.after) << c.before;
    }
}

} // namespace
} // namespace tindrel::window::settings
