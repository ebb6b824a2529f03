/*
 * Runs whole saves against a fake app, then looks at the places a save reaches: the timer engine,
 * the process-wide lawn and pet state, the settings file and its folder, standard error and the
 * recorded events. A save has to clamp, apply, store and broadcast one record; when a step up to
 * the write fails, it has to put back what the file held. The fixture's `save` runs posted work
 * before it returns, so effects can be checked at once. SettingsSaveFailure first brings the file
 * and the live state into agreement, so that a trace of the refused record shows up.
 */
#include "window/settings/settings_save.h"

#include "support/desktop_pet_fixture.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/settings/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace tindrel::window::settings {
namespace {

using testing::DesktopPetTest;
using testing::FakeDesktop;
using testing::FakeWindow;

// Reads in binary so that bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string file_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsSave : public DesktopPetTest {
protected:
    void SetUp() override
    {
        DesktopPetTest::SetUp();
        notch = app->add_window("notch");
        pet = app->add_window("pet");
        app->monitors = { Monitor { 0, 0, 1440, 900, 0, 0, 1440, 900, 1 } };
        path = *settings_file_path(*app);
    }

    // A failed assertion here ends only this helper; the calling test is marked as failed but runs
    // on.
    void store(AppSettings const& settings) { ASSERT_TRUE(write_json_atomically(path, to_json(settings))); }

    // The settings folder anew, with only a settings file of these bytes in it.
    void settings_folder_holding_only(std::string const& text)
    {
        // Clearing the whole folder also drops a file set aside by an earlier case, which would
        // upset the comparison of names.
        std::filesystem::remove_all(path.parent_path());
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Gives back the save's own answer, but only after the work it posted has run, so a test never
    // looks at a half-applied state.
    Result<AppSettings> save(AppSettings const& settings)
    {
        auto saved = settings_save(*app, app->timer_state(), settings);
        app->run_posted();
        return saved;
    }

    // The guard is a temporary that lives until the value has been read, so the engine is unlocked
    // again on return.
    uint32_t focus_seconds() { return app->timer_state().engine.lock()->focus_seconds; }

    std::shared_ptr<FakeWindow> notch;
    std::shared_ptr<FakeWindow> pet;
    std::filesystem::path path;
};

TEST_F(SettingsSave, without_a_file_stores_the_16_keys_applies_and_broadcasts)
{
    AppSettings settings;
    settings.focus_minutes = 50;
    auto saved = save(settings);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, settings);
    std::string const text = file_text(path);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(Json::parse(text).size(), 16u);
    // 50 minutes x 60 = 3000 seconds.
    EXPECT_EQ(focus_seconds(), 3000u);
    EXPECT_EQ(desktop_lawn::native_desktop_lawn_settings(), settings);
    auto changed = app->events_named("settings:changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload, to_json(settings));
}

TEST_F(SettingsSave, clamps_before_anything_is_applied_or_stored)
{
    AppSettings settings;
    settings.pet_speed = 500;
    settings.pet_opacity = 3;
    auto saved = save(settings);
    ASSERT_TRUE(saved);
    // 500 is cut to the upper bound of 100, and 3 is raised to the lower bound of 20.
    EXPECT_EQ(saved->pet_speed, 100u);
    EXPECT_EQ(saved->pet_opacity, 20u);
    EXPECT_EQ(load_app_settings(*app)->pet_opacity, 20u);
    EXPECT_EQ(desktop_lawn::native_desktop_lawn_settings()->pet_speed, 100u);
}

TEST_F(SettingsSave, applies_the_display_mode_only_when_it_differs_from_the_stored_one)
{
    enum class Stored { None, Lawn, Unreadable };
    // `stored` is what lies on file before the save, `saved` the mode asked for, and `applied`
    // whether the pet window should be touched.
    struct Case {
        Stored stored;
        DisplayMode saved;
        bool applied;
    };
    Case const cases[] = {
        { Stored::None, DisplayMode::MenuBar, false }, // no file counts as the default, menuBar
        { Stored::None, DisplayMode::Lawn, true }, { Stored::Lawn, DisplayMode::Lawn, false },
        { Stored::Lawn, DisplayMode::Desktop, true },
        { Stored::Unreadable, DisplayMode::MenuBar, true }, // an unreadable file always applies
    };
    for (auto const& c : cases) {
        // The save of the case before left a file behind; without this, Stored::None would not
        // hold.
        std::filesystem::remove(path);
        if (c.stored == Stored::Lawn) {
            AppSettings lawn;
            lawn.display_mode = DisplayMode::Lawn;
            store(lawn);
        } else if (c.stored == Stored::Unreadable) {
            std::ofstream(path) << "{ not json";
        }
        // A recorded call on the pet window is the sign that a mode was applied, so calls from
        // earlier cases have to go first.
        pet->calls.clear();
        AppSettings settings;
        settings.display_mode = c.saved;
        ASSERT_TRUE(save(settings));
        EXPECT_EQ(!pet->calls.empty(), c.applied) << int(c.stored) << " " << json_name(c.saved);
    }
}

// The file still holds the previous record while the new mode is shown; what shows must be the new record.
TEST_F(SettingsSave, a_new_mode_shows_with_the_record_being_saved)
{
    // There is no file yet, so a lawn drawn from the stored settings would sit at the default
    // position, bottom, and not at the left.
    AppSettings settings;
    settings.display_mode = DisplayMode::Lawn;
    settings.lawn_position = LawnPosition::Left;
    ASSERT_TRUE(save(settings));
    EXPECT_EQ(desktop_lawn::native_desktop_lawn_settings(), settings);
    ASSERT_NE(desktop_lawn::native_desktop_lawn_surface(), nullptr);
    EXPECT_EQ(desktop_lawn::native_desktop_lawn_surface()->position, LawnPosition::Left);

    // Now the file holds the lawn record with the default species; a pet drawn from it would be a
    // tomato and not a fox.
    settings.display_mode = DisplayMode::Desktop;
    settings.pet_species = PetSpecies::Fox;
    settings.show_desktop_pet_countdown = false;
    ASSERT_TRUE(save(settings));
    // The behaviour depends on the wall clock, so it is worked out here instead of being fixed in
    // the test.
    pet::PetBehavior const behavior = pet::select_pet_behavior(pet::wall_clock_ms(), std::nullopt);
    RgbaFrame const fox = pet_panel().image;
    // Idle or sleeping, the fox's frame is one of its own.
    bool found = false;
    // The counter the panel was drawn with is not known here, so the first 16 are tried until one
    // gives the same pixels.
    for (uint64_t counter = 0; counter < 16 && !found; ++counter)
        found = fox
            == desktop_pet::render_desktop_pet_frame(
                PetSpecies::Fox, behavior, counter, std::nullopt, PixelTheme::Tomato, 100);
    EXPECT_TRUE(found);
}

TEST_F(SettingsSave, notch_without_a_notch_is_stored_returned_and_broadcast_as_menu_bar)
{
    AppSettings settings;
    settings.display_mode = DisplayMode::Notch;
    auto saved = save(settings);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->display_mode, DisplayMode::MenuBar);
    EXPECT_EQ(load_app_settings(*app)->display_mode, DisplayMode::MenuBar);
    EXPECT_EQ(app->events_named("settings:changed").back().payload["displayMode"], "menuBar");
    // The changed mode in the answer and in the broadcast is the only notice; no separate event
    // about the notch goes out.
    EXPECT_TRUE(app->events_named("notch:unavailable").empty());
}

TEST_F(SettingsSave, following_on_closes_an_open_bubble)
{
    shown_pet();
    click_pet();
    // Without this check the test could pass with no bubble ever open.
    ASSERT_TRUE(bubble_open());
    // Turning following on raises the counter by one and turning it off leaves it alone, so
    // generation + 1 is expected after both saves.
    uint64_t const generation = desktop_pet::NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load();
    AppSettings settings;
    settings.pet_follow_mouse = true;
    ASSERT_TRUE(save(settings));
    EXPECT_TRUE(desktop_pet::NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load());
    EXPECT_EQ(desktop_pet::NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), generation + 1);
    EXPECT_FALSE(bubble_open());

    settings.pet_follow_mouse = false;
    ASSERT_TRUE(save(settings));
    EXPECT_FALSE(desktop_pet::NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load());
    EXPECT_EQ(desktop_pet::NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), generation + 1);
}

// The names in the settings folder, the file itself first, then any file set aside.
std::vector<std::string> settings_folder(std::filesystem::path const& path)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(path.parent_path()))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorted, settings.json comes first because it is a prefix of
    // the names of files set aside.
    std::sort(names.begin(), names.end());
    return names;
}

// A hand-edited settings file with a mistake in it gives the defaults until a save replaces it: before that, the
// user's file moves beside it, byte for byte, and standard error says where. Loads alone never move it.
TEST_F(SettingsSave, a_file_that_does_not_load_is_kept_beside_the_one_a_save_writes)
{
    struct Case {
        char const* name;
        std::string text;
        std::string reason_start;
    };
    Case const cases[] = {
        { "empty", "", "parse error at line 1, column 1" },
        { "not JSON", "pomodoro = 25\n", "parse error at line 1, column 1" },
        { "truncated", "{\"focusMinutes\": 25,\n  \"short", "parse error at line 2, column" },
        { "a missing field", R"({"focusMinutes": 50, "keep": [1]})", "missing field `shortBreakMinutes`" },
        { "a wrong type", R"({"focusMinutes": "fifty"})", "invalid type: string \"fifty\", expected u32" },
        { "not UTF-8", "{\"language\": \"caf\xE9\"}", "stream did not contain valid UTF-8" },
        { "larger than a settings file may be", std::string(SETTINGS_MAX_FILE_BYTES + 1, ' '), "larger than 1 MiB" },
    };
    AppSettings wanted;
    wanted.focus_minutes = 45;
    for (auto const& c : cases) {
        settings_folder_holding_only(c.text);
        // Loading twice would show a first failure that changes the outcome or the folder for the
        // second load.
        for (int start = 0; start < 2; ++start)
            EXPECT_FALSE(load_app_settings(*app)) << c.name;
        EXPECT_EQ(settings_folder(path), std::vector<std::string> { "settings.json" }) << c.name;

        ::testing::internal::CaptureStderr();
        auto saved = save(wanted);
        std::string const printed = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(saved) << c.name << ": " << saved.error();
        auto const names = settings_folder(path);
        ASSERT_EQ(names.size(), 2u) << c.name;
        EXPECT_EQ(names[0], "settings.json") << c.name;
        EXPECT_TRUE(names[1].starts_with("settings.json.broken-")) << c.name << ": " << names[1];
        auto const aside = path.parent_path() / names[1];
        EXPECT_EQ(file_text(aside), c.text) << c.name;
        // The message is checked from both ends: the path and the start of the reason here, the
        // place of the kept file and the final line feed below.
        EXPECT_TRUE(printed.starts_with("settings file " + path.string() + " is unreadable (" + c.reason_start))
            << c.name << ": " << printed;
        EXPECT_TRUE(printed.ends_with("); it is kept as " + aside.string() + "\n")) << c.name << ": " << printed;
        EXPECT_EQ(load_app_settings(*app), wanted) << c.name;

        // The file now loads: the next save replaces it without a word and without another copy.
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(save(wanted)) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
        // The same two names as after the first save: the kept copy is neither removed nor joined
        // by another.
        EXPECT_EQ(settings_folder(path), names) << c.name;
    }
}

TEST_F(SettingsSave, a_file_that_loads_is_replaced_in_place_and_nothing_is_kept_beside_it)
{
    struct Case {
        char const* name;
        std::string text;
    };
    // None of these counts as damaged. The older species and the combined flag are migrated and
    // 9999 minutes is clamped, so each text loads and no copy is needed.
    Case const cases[] = {
        { "a whole record", to_json(AppSettings {}).dump() },
        { "a record of the older form, migrated on load",
            R"({"focusMinutes": 25, "shortBreakMinutes": 5, "longBreakMinutes": 15, "longBreakInterval": 4,
                "petSpeed": 50, "petOpacity": 100, "displayMode": "menuBar", "petSpecies": "turtle",
                "notificationsEnabled": false})" },
        { "a record with values out of range", R"({"focusMinutes": 9999, "shortBreakMinutes": 5,
                "longBreakMinutes": 15, "longBreakInterval": 4, "petSpeed": 50, "petOpacity": 100,
                "displayMode": "menuBar"})" },
    };
    AppSettings wanted;
    wanted.focus_minutes = 45;
    for (auto const& c : cases) {
        settings_folder_holding_only(c.text);
        ::testing::internal::CaptureStderr();
        auto saved = save(wanted);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
        ASSERT_TRUE(saved) << c.name << ": " << saved.error();
        EXPECT_EQ(settings_folder(path), std::vector<std::string> { "settings.json" }) << c.name;
        EXPECT_EQ(load_app_settings(*app)->focus_minutes, 45u) << c.name;
    }
}

// A dotfile manager's link stays a link: the file kept aside is its target's, beside that target.
TEST_F(SettingsSave, a_linked_file_that_does_not_load_is_kept_beside_the_link_target)
{
    // A sibling of the settings folder, so that a copy kept beside the link would not be counted
    // as one beside the target.
    auto const dotfiles = path.parent_path().parent_path() / "dotfiles";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(dotfiles / "tindrel.json") << "{ \"focusMinutes\": 25,, }";
    std::filesystem::create_symlink(dotfiles / "tindrel.json", path);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(save(AppSettings {}));
    std::string const printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // `settings_folder` lists the folder of the path it is given, here the target's: the rewritten
    // target and the copy kept aside.
    EXPECT_EQ(settings_folder(dotfiles / "tindrel.json").size(), 2u);
    EXPECT_EQ(load_app_settings(*app), AppSettings {});
    EXPECT_TRUE(printed.starts_with("settings file " + (dotfiles / "tindrel.json").string() + " is unreadable ("))
        << printed;
    // The phrase is 15 characters long with its spaces, so this skips to the path. The next line
    // drops the final line feed.
    auto const aside = printed.substr(printed.rfind(" it is kept as ") + 15);
    EXPECT_EQ(file_text(aside.substr(0, aside.size() - 1)), "{ \"focusMinutes\": 25,, }");
}

// The record on file before each failing save, and what the failing save asked for.
class SettingsSaveFailure : public SettingsSave {
protected:
    void SetUp() override
    {
        SettingsSave::SetUp();
        before.focus_minutes = 30;
        before.display_mode = DisplayMode::Lawn;
        before.lawn_position = LawnPosition::Top;
        before.pet_follow_mouse = true;
        store(before);
        // Brings the live state in line with the stored record: lawn shown, timer at 30 x 60 =
        // 1800 seconds, lawn record and follow flag set. A restore is then measured against a
        // state that was really in force.
        ASSERT_TRUE(notch::apply_display_mode(*app, DisplayMode::Lawn));
        ASSERT_TRUE(timer::apply_timer_config_and_emit(*app, app->timer_state(), timer_config_of(before)));
        desktop_lawn::store_native_desktop_lawn_settings(before);
        desktop_pet::NATIVE_DESKTOP_PET_FOLLOW_ENABLED = true;
        app->run_posted();
        // Keeps the exact bytes, so that even an equal record written in another layout would
        // show.
        stored_text = file_text(path);

        // Differs from `before` in the timer, the mode and following, so each of them can give
        // away a record left half applied.
        wanted.focus_minutes = 45;
        wanted.display_mode = DisplayMode::Desktop;
        wanted.pet_follow_mouse = false;
    }

    void expect_restored()
    {
        app->fail_emit = false;
        // 30 x 60; the refused record would give 45 x 60 = 2700.
        EXPECT_EQ(focus_seconds(), 1800u);
        EXPECT_EQ(desktop_lawn::native_desktop_lawn_settings(), before);
        EXPECT_TRUE(desktop_pet::NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load());
        EXPECT_TRUE(desktop_lawn::NATIVE_DESKTOP_LAWN_VISIBLE.load());
        EXPECT_FALSE(desktop_pet::NATIVE_DESKTOP_PET_VISIBLE.load());
        EXPECT_EQ(file_text(path), stored_text);
        EXPECT_TRUE(app->events_named("settings:changed").empty());
    }

    AppSettings before;
    AppSettings wanted;
    std::string stored_text;
};

TEST_F(SettingsSaveFailure, a_failing_timer_step_restores_the_stored_record_and_writes_nothing)
{
    // Stays on for the whole save, so the restore has to get through while events still cannot be
    // sent.
    app->fail_emit = true;
    auto saved = save(wanted);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to emit timer event: event channel closed");
    expect_restored();
}

TEST_F(SettingsSaveFailure, a_failing_display_mode_restores_the_stored_record)
{
    // Nothing switches this off during the rollback, so the lawn has to stay in force although
    // monitors cannot be queried.
    app->fail_monitor_queries = true;
    auto saved = save(wanted);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to resolve primary monitor: monitor query failed");
    expect_restored();
}

TEST_F(SettingsSaveFailure, a_failing_write_restores_and_leaves_the_file_as_it_was)
{
    // A link to a file whose name leaves no room for the temporary's longer one makes the write fail.
    auto const long_name = path.parent_path() / std::string(240, 's');
    // A name of 240 bytes is valid by itself, but where names may have 255 bytes it leaves only 15
    // for a suffix.
    std::filesystem::rename(path, long_name);
    // The relative link is resolved against the folder it lies in, so `path` still reads the same
    // record.
    std::filesystem::create_symlink(long_name.filename(), path);
    auto saved = save(wanted);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("Failed to create temporary settings ")) << saved.error();
    expect_restored();
    size_t entries = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(path.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 2u); // the link and the file
}

TEST_F(SettingsSaveFailure, without_a_readable_record_the_defaults_are_restored)
{
    // Damages the file after the live state was set up from `before`. With no readable record to
    // go back to, the restore ends at the defaults, 25 x 60 = 1500 seconds, and not at the 1800
    // that were in force.
    std::ofstream(path) << "{ not json";
    stored_text = file_text(path);
    app->fail_emit = true;
    ASSERT_FALSE(save(wanted));
    app->fail_emit = false;
    EXPECT_EQ(focus_seconds(), 1500u);
    EXPECT_EQ(desktop_lawn::native_desktop_lawn_settings(), AppSettings {});
    EXPECT_FALSE(desktop_pet::NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load());
    EXPECT_FALSE(desktop_lawn::NATIVE_DESKTOP_LAWN_VISIBLE.load()); // menuBar, the default
    // The damaged file is neither moved aside nor replaced, because this save fails before it gets
    // to the write.
    EXPECT_EQ(file_text(path), stored_text);
}

// The child ends with 0 only if the save answers with the lock's error and the timer still stands
// at 30 x 60 = 1800 seconds.
TEST_F(SettingsSaveFailure, a_poisoned_lock_changes_nothing)
{
    // Poisoning the process-wide lock must not outlive the test: a child process does it.
    EXPECT_EXIT(
        {
            SETTINGS_IO_LOCK.poison();
            auto saved = settings_save(*app, app->timer_state(), wanted);
            bool const ok = !saved && saved.error() == "Settings I/O lock is poisoned" && focus_seconds() == 1800;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsSave, a_failed_event_is_answered_though_the_settings_are_stored_and_applied)
{
    // Lets the timer's tick through and fails the events after it. Failing from the start would
    // stop the save at the timer step, before anything is stored.
    app->on_event = [&](testing::RecordedEvent const& event) {
        if (event.name == "timer:tick")
            app->fail_emit = true;
    };
    AppSettings settings;
    settings.focus_minutes = 40;
    auto saved = save(settings);
    // This error does not mean a rollback: the file already holds the new record and 40 x 60 =
    // 2400 seconds are in force.
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to emit settings event: event channel closed");
    EXPECT_EQ(load_app_settings(*app)->focus_minutes, 40u);
    EXPECT_EQ(focus_seconds(), 2400u);
}

} // namespace
} // namespace tindrel::window::settings
