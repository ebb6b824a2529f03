/*
 * Checks how raw accent colour components become bytes and text, and how a change of them reaches
 * the app. A reading comes from an installed source, is turned into a snapshot and is compared
 * with the one the caller remembers; a difference is stored there and broadcast as an event. The
 * installed source is state of the whole process, so the tests that need one install it and remove
 * it again.
 */
#include "os/accent.h"

#include "support/fake_app.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tindrel::os {
namespace {

using testing::FakeApp;

TEST(SystemAccentColor, components_are_clamped_rounded_half_away_from_zero_and_written_for_css)
{
    struct Case {
        double red, green, blue, alpha;
        uint8_t r, g, b, a;
        char const* css;
        char const* hex;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (auto const& c : {
             // Components are scaled by 255 and rounded: 0.478 gives 121.89, so 122, and 0.5 gives
             // 127.5, so 128. Near zero, 0.0019 gives 0.48, so 0, while 0.002 gives 0.51, so 1.
             // Values outside 0 to 1 are clamped, and not-a-number becomes 0, for alpha too.
             Case { 0.0, 0.478, 1.0, 1.0, 0, 122, 255, 255, "rgb(0 122 255)", "#007AFF" },
             Case { 0.5, 1.2, -0.1, 0.5, 128, 255, 0, 128, "rgb(128 255 0)", "#80FF00" },
             Case { nan, 0.0019, 0.002, nan, 0, 0, 1, 0, "rgb(0 0 1)", "#000001" },
             Case { 0.0392, 0.6, 0.9999, 1.0, 10, 153, 255, 255, "rgb(10 153 255)", "#0A99FF" },
         }) {
        auto const color = SystemAccentColor::from_components(c.red, c.green, c.blue, c.alpha);
        EXPECT_EQ(color.red, c.r) << c.css;
        EXPECT_EQ(color.green, c.g) << c.css;
        EXPECT_EQ(color.blue, c.b) << c.css;
        EXPECT_EQ(color.alpha, c.a) << c.css;
        EXPECT_EQ(color.css_rgb, c.css);
        EXPECT_EQ(color.hex, c.hex);
    }
}

TEST(AppearanceSnapshot, json_keys_in_order)
{
    AppearanceSnapshot snapshot;
    snapshot.accent = SystemAccentColor::from_components(0.0, 0.478, 1.0, 0.5);
    EXPECT_EQ(to_json(snapshot).dump(),
        R"j({"accent":{"red":0,"green":122,"blue":255,"alpha":128,"cssRgb":"rgb(0 122 255)","hex":"#007AFF"},"theme":"system"})j");
}

TEST(AppearanceSnapshot, only_changes_are_taken)
{
    // Both input and output: a changed snapshot is stored here, and an unchanged one yields
    // nullopt.
    std::optional<AppearanceSnapshot> remembered;
    AppearanceSnapshot blue;
    blue.accent = SystemAccentColor::from_components(0, 0.478, 1, 1);
    AppearanceSnapshot translucent = blue;
    translucent.accent = SystemAccentColor::from_components(0, 0.478, 1, 0.5);

    EXPECT_EQ(take_changed_appearance_snapshot(remembered, blue), blue) << "the first reading always counts";
    EXPECT_EQ(take_changed_appearance_snapshot(remembered, blue), std::nullopt);
    EXPECT_EQ(take_changed_appearance_snapshot(remembered, translucent), translucent) << "alpha alone is a change";
    EXPECT_EQ(remembered, translucent);
}

struct SettableAccent final : AccentColorSource {
    AccentComponents value { 0, 0.478, 1, 1 };
    AccentComponents read() override { return value; }
};

struct AccentSourceFixture : ::testing::Test {
    // The test keeps its own pointer to the installed source, so it can change the value between
    // two readings.
    std::shared_ptr<SettableAccent> source = std::make_shared<SettableAccent>();
    void SetUp() override { install_accent_color_source(source); }
    void TearDown() override { install_accent_color_source(nullptr); }
};

TEST_F(AccentSourceFixture, the_watcher_broadcasts_the_first_reading_and_then_only_changes)
{
    auto app = FakeApp::create();
    std::optional<AppearanceSnapshot> remembered;
    watch_appearance_once(*app, remembered);
    watch_appearance_once(*app, remembered);
    auto changed = app->events_named("appearance:changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].target, "");
    EXPECT_EQ(changed[0].payload["accent"]["hex"], "#007AFF");

    source->value = { 1.0, 0.2, 0.4, 1.0 }; // the user picks another accent colour
    watch_appearance_once(*app, remembered);
    watch_appearance_once(*app, remembered);
    changed = app->events_named("appearance:changed");
    ASSERT_EQ(changed.size(), 2u);
    // 1.0, 0.2 and 0.4 times 255 are 255, 51 and 102.
    EXPECT_EQ(changed[1].payload["accent"]["cssRgb"], "rgb(255 51 102)");

    app->fail_emit = true;
    source->value = { 0, 0, 0, 1 };
    watch_appearance_once(*app, remembered); // a failed broadcast is dropped; the watcher goes on
    // The new reading is remembered although its broadcast failed, so the same black read again
    // would not count as a change.
    EXPECT_EQ(remembered->accent.hex, "#000000");
}

TEST_F(AccentSourceFixture, appearance_get_reads_afresh_without_the_watcher)
{
    source->value = { 0.5, 0.5, 0.5, 1 };
    auto snapshot = appearance_get();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->accent.hex, "#808080");
    EXPECT_EQ(snapshot->theme, "system");
    // No remembered snapshot takes part here, so a changed source must show in the very next call.
    source->value = { 1, 1, 1, 1 };
    EXPECT_EQ(appearance_get()->accent.hex, "#FFFFFF");
}

} // namespace
} // namespace tindrel::os
