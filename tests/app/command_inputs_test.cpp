/*
 * Checks how a command's JSON arguments are read into typed values and how its result becomes the
 * page's answer. The tests build a reader over some arguments, pull values by key, and then look
 * at the error the reader kept or at what run answers. A failed read is remembered instead of
 * thrown: the first one wins, and run answers it without calling the command. Most messages are
 * compared in full, so a change of wording fails here.
 */
#include "app/command_inputs.h"
#include "support/fake_app.h"

#include <gtest/gtest.h>

namespace tindrel::app {
namespace {

using testing::FakeApp;

struct InputsFixture : ::testing::Test {
    std::shared_ptr<FakeApp> app = FakeApp::create();

    // Keep the JSON in a named variable that outlives the reader, as the tests here do; a
    // temporary could be gone by the time a value is read.
    CommandInputs inputs(std::string_view command, Json const& args) { return { *app, command, args, "settings" }; }
};

TEST_F(InputsFixture, missing_key_names_the_key_the_command_and_the_reason)
{
    Json const args = Json::object();
    auto in = inputs("focus_streak", args);
    (void)in.text("today");
    ASSERT_TRUE(in.error());
    EXPECT_EQ(*in.error(),
        "invalid args `today` for command `focus_streak`: command focus_streak missing required key today");
}

TEST_F(InputsFixture, arguments_that_are_no_object_miss_every_key)
{
    // The string "today" equals the key asked for, yet it does not count as having that key.
    // Values of the wrong shape give the same missing-key error as an empty object, not a type
    // error.
    for (Json const& args : { Json(nullptr), Json::array({ "2024-01-01" }), Json("today"), Json(7) }) {
        auto in = inputs("focus_streak", args);
        (void)in.text("today");
        ASSERT_TRUE(in.error()) << args.dump();
        EXPECT_EQ(*in.error(),
            "invalid args `today` for command `focus_streak`: command focus_streak missing required key today")
            << args.dump();
    }
}

struct TypeCase {
    char const* kind; // "text", "boolean" or "u32"
    char const* json;
    char const* reason; // empty when the value is accepted
};

TEST_F(InputsFixture, each_argument_type_accepts_only_its_json)
{
    // Two kinds of refusal are told apart. An integer outside the range is an "invalid value":
    // 4294967295 (2^32 - 1) passes while 4294967296 and -1 do not. Anything that is no integer,
    // such as 1.5, false or the string "25", is an "invalid type", so nothing is rounded or
    // converted.
    TypeCase const cases[] = {
        { "text", R"("2024-05-01")", "" },
        { "text", R"("")", "" },
        { "text", "17", "invalid type: integer `17`, expected a string" },
        { "text", "null", "invalid type: null, expected a string" },
        { "text", "[\"a\"]", "invalid type: sequence, expected a string" },
        { "boolean", "true", "" },
        { "boolean", "false", "" },
        { "boolean", "1", "invalid type: integer `1`, expected a boolean" },
        { "boolean", R"("true")", R"(invalid type: string "true", expected a boolean)" },
        { "boolean", "{}", "invalid type: map, expected a boolean" },
        { "u32", "0", "" },
        { "u32", "4294967295", "" },
        { "u32", "4294967296", "invalid value: integer `4294967296`, expected an unsigned 32-bit integer" },
        { "u32", "-1", "invalid value: integer `-1`, expected an unsigned 32-bit integer" },
        { "u32", "18446744073709551615",
            "invalid value: integer `18446744073709551615`, expected an unsigned 32-bit integer" },
        { "u32", "1.5", "invalid type: floating point `1.5`, expected an unsigned 32-bit integer" },
        { "u32", "false", "invalid type: boolean `false`, expected an unsigned 32-bit integer" },
        { "u32", R"("25")", R"(invalid type: string "25", expected an unsigned 32-bit integer)" },
    };
    for (TypeCase const& c : cases) {
        Json const args = { { "value", Json::parse(c.json) } };
        // A new reader for each case, because a reader keeps its first error and would carry it
        // into the cases after it.
        auto in = inputs("some_command", args);
        std::string const kind = c.kind;
        if (kind == "text")
            (void)in.text("value");
        else if (kind == "boolean")
            (void)in.boolean("value");
        else
            (void)in.u32("value");
        std::string const reason = c.reason;
        if (reason.empty()) {
            EXPECT_FALSE(in.failed()) << kind << " " << c.json << ": " << in.error().value_or("");
        } else {
            ASSERT_TRUE(in.failed()) << kind << " " << c.json;
            EXPECT_EQ(*in.error(), "invalid args `value` for command `some_command`: " + reason) << c.json;
        }
    }
}

TEST_F(InputsFixture, values_come_through_converted)
{
    // The duration is the largest unsigned 32-bit value, so a conversion through a signed int
    // would show up as a different number.
    Json const args
        = { { "startedAt", "2024-05-01T09:00:00+02:00" }, { "durationSeconds", 4294967295u }, { "manual", true } };
    auto in = inputs("focus_session_save", args);
    EXPECT_EQ(in.text("startedAt"), "2024-05-01T09:00:00+02:00");
    EXPECT_EQ(in.u32("durationSeconds"), 4294967295u);
    EXPECT_TRUE(in.boolean("manual"));
    EXPECT_FALSE(in.failed());
}

TEST_F(InputsFixture, the_first_failing_input_wins_and_the_command_does_not_run)
{
    // All three reads fail, each in its own way: startedAt is missing, endedAt is a number and
    // durationSeconds is negative. Only startedAt, read first, may appear in the answer, so the
    // order of the reads decides the message.
    Json const args = { { "endedAt", 5 }, { "durationSeconds", -3 } };
    auto in = inputs("focus_session_save", args);
    (void)in.text("startedAt");
    (void)in.text("endedAt");
    (void)in.u32("durationSeconds");
    bool ran = false;
    auto answer = in.run([&]() -> Result<void> {
        ran = true;
        return {};
    });
    EXPECT_FALSE(ran);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
        "invalid args `startedAt` for command `focus_session_save`: command focus_session_save missing required key "
        "startedAt");
}

TEST_F(InputsFixture, a_reader_argument_takes_the_readers_message_as_the_reason)
{
    // The type is tested before get<int> is called, so the empty array used below is refused with
    // the reader's message and is not converted.
    auto read_even = [](Json const& value) -> Result<int> {
        if (!value.is_number_integer() || value.get<int>() % 2 != 0)
            return Err("expected an even number");
        return value.get<int>();
    };
    Json const good = { { "settings", 4 } };
    auto accepted = inputs("settings_save", good);
    EXPECT_EQ(accepted.value_with<int>("settings", read_even), 4);
    EXPECT_FALSE(accepted.failed());

    Json const bad = { { "settings", Json::array() } };
    auto refused = inputs("settings_save", bad);
    (void)refused.value_with<int>("settings", read_even);
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(*refused.error(), "invalid args `settings` for command `settings_save`: expected an even number");
}

TEST_F(InputsFixture, run_turns_results_into_json_answers)
{
    Json const args = Json::object();
    auto in = inputs("any", args);
    // Both a void success and an empty optional become null, so the page cannot tell them apart; a
    // filled optional becomes its bare value. One reader can serve all these calls because no read
    // on it has failed.
    EXPECT_EQ(*in.run([]() -> Result<void> { return {}; }), Json(nullptr));
    EXPECT_EQ(*in.run([]() -> Result<std::optional<std::string>> { return std::nullopt; }), Json(nullptr));
    EXPECT_EQ(*in.run([]() -> Result<std::optional<std::string>> { return std::string("manual"); }), Json("manual"));
    EXPECT_EQ(*in.run([]() -> Result<std::vector<uint32_t>> {
        return std::vector<uint32_t> { 1, 2 };
    }),
        Json::array({ 1, 2 }));
    // An error from the command itself passes through bare, without the "invalid args" prefix that
    // failed reads get.
    EXPECT_EQ(in.run([]() -> Result<int> { return Err("disk full"); }).error(), "disk full");
}

} // namespace
} // namespace tindrel::app
