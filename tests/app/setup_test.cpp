/*
 * Drives setup_app against fakes and checks which steps run, in which order, what is printed and
 * what a failure stops. SetupFixture replaces the services by recorders: run_setup() wires them
 * through services(), calls setup_app and captures stderr, and run_background_jobs() later runs
 * what setup handed over. The recorders append to one list, steps, so a single comparison shows
 * the whole sequence. SetupWithSettings starts from the system services instead and silences the
 * workers, to check what saved settings do to the desktop pet's global state. Settings files are
 * written before setup runs, because setup loads them.
 */
#include "app/setup.h"

#include "framework/utf8.h"
#include "support/desktop_pet_fixture.h"
#include "support/fake_app.h"
#include "support/manual_clock.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/desktop_pet/desktop_pet.h"
#include "window/settings/settings_save.h"
#include "window/settings/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tindrel::app {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// Every setup step that reaches a fake writes its name here, with what the handle showed at that moment.
struct SetupFixture : ::testing::Test {
    // Declared before app, whose creation takes the clock's source: members are initialized in the
    // order of their declaration.
    testing::ManualClock clock;
    std::shared_ptr<FakeApp> app = FakeApp::create(clock.source());
    std::shared_ptr<FakeWindow> settings_window = app->add_window("settings");
    std::shared_ptr<FakeWindow> activity_window = app->add_window("activity");
    // The tray services hold pointers to these two, so they are members of the fixture and not
    // locals of services(), which has returned by the time setup uses them.
    window::tray::LastTrayClickAt last_click_at;
    window::tray::LastPopoverShow last_popover_show;
    std::vector<std::string> steps;
    // Success unless a test assigns an error. The permission service reads it when its job runs,
    // not when setup is called.
    Result<void> permission;
    // What setup handed to a thread of its own; the test runs it when it likes.
    std::vector<std::function<void()>> background;
    // Kept from the call that starts the pet animation, so that a test can call the reader itself
    // after setup.
    window::pet::SettingsReader pet_animation_reader;

    // The recorders capture the fixture and look at its members when they are called. They follow
    // a test that replaces app, as long as services() is called again afterwards, which
    // run_setup() does.
    SetupServices services()
    {
        SetupServices made;
        made.ensure_notification_permission = [this] {
            steps.push_back("permission");
            return permission;
        };
        // Nothing runs here: the job is only stored. That is why "background job" and "permission"
        // are separate steps, and why "permission" is missing from the list until
        // run_background_jobs().
        made.run_in_background = [this](std::function<void()> job) {
            steps.push_back("background job");
            background.push_back(std::move(job));
        };
        // Records the step and then does the real load, so the tests below exercise the reading
        // and the error texts of an actual settings file.
        made.load_settings = [this](AppHandle& handle) {
            steps.push_back("settings");
            return window::settings::load_app_settings(handle);
        };
        // The same source the app was created with, so the tray and the app agree on the time.
        made.tray.now = clock.source();
        made.tray.read_settings = window::pet::builtin_settings_reader;
        made.tray.last_click_at = &last_click_at;
        made.tray.last_popover_show = &last_popover_show;
        made.spawn_appearance_watcher = [this](AppHandlePtr handle) {
            EXPECT_EQ(handle.get(), app.get());
            steps.push_back(state("appearance watcher"));
        };
        made.spawn_timer_worker = [this](AppHandlePtr handle) {
            EXPECT_EQ(handle.get(), app.get());
            steps.push_back(state("timer worker"));
        };
        made.start_menu_bar_pet_animation = [this](AppHandlePtr handle, window::pet::SettingsReader reader) {
            EXPECT_EQ(handle.get(), app.get());
            pet_animation_reader = std::move(reader);
            steps.push_back(state("pet animation"));
        };
        made.spawn_desktop_pet_and_lawn_workers = [this](AppHandlePtr handle) {
            EXPECT_EQ(handle.get(), app.get());
            steps.push_back(state("desktop pet and lawn workers"));
        };
        // Events go into the same list as the steps, which is how "timer:tick" gets its place
        // among them. The hook sits on the current app, so a new FakeApp has none until services()
        // runs.
        app->on_event = [this](testing::RecordedEvent const& event) { steps.push_back(state(event.name)); };
        return made;
    }

    // The step with the tray's state at that moment: its menu size and its titles.
    std::string state(std::string const& step) const
    {
        // Titles are joined with ";" after each, and a title without a value shows as "-". One
        // title "Tindrel" and ten menu entries give "[menu 10, titles Tindrel;]"; a tray not yet
        // touched gives "[menu 0, titles ]".
        std::string titles;
        for (auto const& title : app->fake_tray->titles)
            titles += title.value_or("-") + ";";
        return step + " [menu " + std::to_string(app->fake_tray->menu.size()) + ", titles " + titles + "]";
    }

    void write_settings(window::settings::AppSettings const& settings)
    {
        write_settings(window::settings::to_json(settings).dump());
    }
    // Takes the text as it is, so a test can write a file that is cut short or is not JSON at all.
    // The overload above goes through here with well-formed settings.
    void write_settings(std::string const& text)
    {
        auto dir = *app->app_config_dir();
        // Opening an ofstream creates the file but not its folder, and a write into a missing
        // folder would fail without a word.
        std::filesystem::create_directories(dir);
        std::ofstream(dir / window::settings::SETTINGS_FILE_NAME) << text;
    }

    // Returns setup's own result and hands over the captured stderr if asked. The capture ends
    // before this returns, because GoogleTest allows one stderr capture at a time and
    // run_background_jobs() starts its own.
    Result<void> run_setup(std::string* stderr_text = nullptr)
    {
        ::testing::internal::CaptureStderr();
        auto result = setup_app(*app, services());
        std::string const captured = ::testing::internal::GetCapturedStderr();
        if (stderr_text)
            *stderr_text = captured;
        return result;
    }

    // Runs the stored jobs on the test's thread and returns what they printed.
    std::string run_background_jobs()
    {
        ::testing::internal::CaptureStderr();
        // The list is emptied before the first job runs. Each job therefore runs once, even when a
        // test calls setup several times, and a job that hands over another one does not change
        // the vector being walked.
        for (auto& job : std::exchange(background, {}))
            job();
        return ::testing::internal::GetCapturedStderr();
    }
};

// The expected list pins two orders at once: that of the steps, and that of each step against the
// tray, whose menu and title are still missing at the timer's tick and complete when the first
// worker starts.
TEST_F(SetupFixture, runs_every_step_in_order)
{
    std::string printed;
    ASSERT_TRUE(run_setup(&printed));
    EXPECT_EQ(printed, "") << "no settings file is no error";
    EXPECT_EQ(app->launch_at_login_registrations, 1);
    EXPECT_EQ(app->accessory_policy_requests, 1);
    EXPECT_EQ(steps,
        (std::vector<std::string> {
            "background job", // the notification permission: nothing waits for the server's answer
            "settings",
            "timer:tick [menu 0, titles ]", // the timer durations, before the tray
            "appearance watcher [menu 10, titles Tindrel;]", // tray menu and first pet image in place
            "timer worker [menu 10, titles Tindrel;]",
            "pet animation [menu 10, titles Tindrel;]",
            "desktop pet and lawn workers [menu 10, titles Tindrel;]",
        }));
    // The permission is asked for only now, after setup has returned; a granted one prints
    // nothing.
    EXPECT_EQ(run_background_jobs(), "");
    EXPECT_EQ(steps.back(), "permission");
    ASSERT_EQ(app->fake_tray->icons.size(), 1u);
    EXPECT_EQ(app->fake_tray->icons[0].height, 18u);
    EXPECT_TRUE(app->fake_tray->tray_handler);
    ASSERT_TRUE(pet_animation_reader);
    EXPECT_TRUE(pet_animation_reader(*app)) << "the tray pet reads the settings file";

    // Setup has given the window its close handler: a close request hides the settings window. The
    // fake is made visible first, as otherwise the check for a hidden one could pass without the
    // handler.
    settings_window->visible = true;
    EXPECT_TRUE(settings_window->send(WindowEventKind::CloseRequested));
    EXPECT_FALSE(settings_window->visible);
    EXPECT_TRUE(activity_window->send(WindowEventKind::CloseRequested));
}

// Follows the saved lengths to both places where they show: the event sent out and the engine
// itself. 50 minutes are 3000 seconds, and exactly one tick is expected for the change.
TEST_F(SetupFixture, saved_durations_are_applied_to_the_timer)
{
    window::settings::AppSettings saved;
    saved.focus_minutes = 50;
    saved.short_break_minutes = 10;
    write_settings(saved);
    std::string printed;
    ASSERT_TRUE(run_setup(&printed));
    EXPECT_EQ(printed, "");
    auto ticks = app->events_named("timer:tick");
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].payload["totalSeconds"], 3000);
    auto engine = app->timer_state().engine.lock();
    EXPECT_EQ(engine->snapshot().remaining_seconds, 3000u);
}

// Minutes become seconds, as 45 * 60 = 2700 and 7 * 60 = 420, while the interval is passed on
// unscaled.
TEST(SetupConfig, timer_config_of_the_settings)
{
    window::settings::AppSettings settings;
    settings.focus_minutes = 45;
    settings.short_break_minutes = 7;
    settings.long_break_minutes = 20;
    settings.long_break_interval = 2;
    auto const config = window::settings::timer_config_of(settings);
    EXPECT_EQ(config.focus_seconds, 2700u);
    EXPECT_EQ(config.short_break_seconds, 420u);
    EXPECT_EQ(config.long_break_seconds, 1200u);
    EXPECT_EQ(config.long_break_interval, 2u);
}

TEST_F(SetupFixture, unreadable_settings_print_one_line_and_start_with_the_defaults_unapplied)
{
    // The closing brace is missing, yet both values before the end can be read. The checks below
    // make sure that neither is taken over: the timer stays at 1500 seconds and not 3000, and the
    // pet is a tomato and not a fox.
    write_settings(R"({"focusMinutes": 50, "petSpecies": "fox")"); // cut short
    std::string printed;
    ASSERT_TRUE(run_setup(&printed));
    // rfind with position 0 looks at the start of the text alone, so this is a check of the
    // prefix.
    EXPECT_EQ(printed.rfind("failed to load saved settings: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_TRUE(app->events_named("timer:tick").empty()) << "no timer configuration applied";
    EXPECT_EQ(app->timer_state().engine.lock()->snapshot().total_seconds, 1500u);
    ASSERT_EQ(app->fake_tray->icons.size(), 1u);
    EXPECT_EQ(app->fake_tray->icons[0],
        window::pet::menu_bar_pet_icon_with_countdown(window::settings::PetSpecies::Tomato,
            window::pet::PetBehavior::Idle, 0, std::nullopt, window::settings::PixelTheme::Tomato))
        << "the tray pet is a tomato";
    // The last step is still reached: a failed load is printed but does not end setup.
    EXPECT_EQ(steps.back(), "desktop pet and lawn workers [menu 10, titles Tindrel;]");
}

// A value of the settings file reaches the terminal in two lines: the failed load at start, and the save that keeps
// the file aside. Each line is one printable line of a few hundred bytes whatever the file holds; the line's own
// words stay as they are.
struct UnreadableSettingsValue {
    // Also the end of the test's name in the suite below, so GoogleTest needs it to be unique and
    // made of letters, digits and underscores.
    char const* name;
    std::string file;
    std::string reason_start; // after "<path>: " in the load line, after "(" in the kept-aside line
    // Whether the load line is expected to end in "...", which shows that the value was too long
    // and has been shortened.
    bool cut;
};

// GoogleTest finds this by its name and the argument's namespace. It keeps failure messages and
// test lists to the case's name, where the default would print the bytes of the object.
void PrintTo(UnreadableSettingsValue const& value, std::ostream* os) { *os << value.name; }

struct UnreadableSettingsLines : SetupFixture, ::testing::WithParamInterface<UnreadableSettingsValue> { };

// Strict UTF-8 without a control character (C0, DEL, C1) before the line's end.
bool is_one_printable_line(std::string const& text)
{
    // The newline at the end is required and then left out of the scan below, so any other newline
    // counts as a control character and fails.
    if (text.empty() || text.back() != '\n' || !is_valid_utf8(text))
        return false;
    std::string_view const line(text.data(), text.size() - 1);
    for (size_t i = 0; i < line.size(); ++i) {
        // Made unsigned first: where char is signed, every byte from 0x80 on would be negative and
        // would pass for a value below 0x20.
        auto const byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7f)
            return false;
        // C1 controls, U+0080 to U+009F, are the byte 0xC2 followed by 0x80 to 0x9F. U+009B is C2
        // 9B and is refused, while C2 A0, the no-break space, passes.
        if (byte == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xa0)
            return false;
    }
    return true;
}

// Takes one unreadable file through both lines in turn. Setup has to come first, while the file is
// still in place; the save then moves it aside and prints the second line.
TEST_P(UnreadableSettingsLines, print_one_short_printable_line_each)
{
    auto const& value = GetParam();
    write_settings(value.file);
    auto const path = *window::settings::settings_file_path(*app);
    // The words around the value, byte for byte; a cut value ends in "...".
    constexpr size_t MOST = 400 + 3;

    std::string loaded;
    ASSERT_TRUE(run_setup(&loaded));
    std::string const load_start = "failed to load saved settings: ";
    EXPECT_TRUE(is_one_printable_line(loaded)) << value.name;
    // The start of the line, at most 400 bytes and the "..." of a cut, and 1 for the newline.
    EXPECT_LE(loaded.size(), load_start.size() + MOST + 1) << value.name;
    EXPECT_TRUE(loaded.starts_with(load_start)) << value.name;
    EXPECT_NE(loaded.find(": " + value.reason_start), std::string::npos) << value.name << ": " << loaded.substr(0, 500);
    EXPECT_EQ(loaded.ends_with("...\n"), value.cut) << value.name;

    ::testing::internal::CaptureStderr();
    // The save succeeds although the old file cannot be read: that file is put aside and not
    // overwritten, and the line on stderr says where it went.
    auto saved = window::settings::settings_save(*app, app->timer_state(), window::settings::AppSettings {});
    std::string const kept = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << saved.error();
    std::string const kept_start = "settings file " + path.string() + " is unreadable (";
    EXPECT_TRUE(is_one_printable_line(kept)) << value.name;
    EXPECT_TRUE(kept.starts_with(kept_start + value.reason_start)) << value.name << ": " << kept.substr(0, 500);
    // Searched from the end, so the same words inside the quoted value would not be taken for the
    // line's own.
    auto const aside = kept.rfind("); it is kept as ");
    ASSERT_NE(aside, std::string::npos) << value.name;
    // The line starts with kept_start, so the difference is the length of the reason alone,
    // without the path before it and the name after it.
    EXPECT_LE(aside - kept_start.size(), MOST) << value.name;
    // The separator is 17 bytes long, so the name starts at aside + 17. The 18 taken off the
    // length are those 17 and the newline at the end.
    auto const aside_path = std::filesystem::path(kept.substr(aside + 17, kept.size() - aside - 18));
    std::ifstream aside_file(aside_path, std::ios::binary);
    std::ostringstream aside_text;
    aside_text << aside_file.rdbuf();
    EXPECT_EQ(aside_text.str(), value.file) << value.name << ": the file kept aside holds the value byte for byte";
}

// Three ways to be unreadable. The first is valid JSON whose escapes decode to control characters,
// each printed as "?". The second has the byte E9, which opens a three-byte character that FF
// cannot continue; its reason quotes nothing of the value. The third is too long for the line and
// is the one case that must be cut.
INSTANTIATE_TEST_SUITE_P(Values, UnreadableSettingsLines,
    ::testing::Values(
        UnreadableSettingsValue { "escape_sequences", R"({"language": "\u001b]0;owned\u0007\u001b[2J\u009b31mred"})",
            "unknown variant `?]0;owned??[2J?31mred`, expected one of", false },
        UnreadableSettingsValue {
            "invalid_utf8", "{\"language\": \"caf\xE9\xFF\"}", "stream did not contain valid UTF-8", false },
        UnreadableSettingsValue { "a_megabyte_value",
            R"({"language": ")" +
                [] {
                    std::string many;
                    // 340,000 characters of three bytes each make 1,020,000 bytes.
                    for (int i = 0; i < 340000; ++i)
                        many += "\xE4\xB8\xAD"; // 中, three bytes: the cut falls between characters
                    return many;
                }()
                + R"("})",
            "unknown variant `\xE4\xB8\xAD\xE4\xB8\xAD", true }),
    [](::testing::TestParamInfo<UnreadableSettingsValue> const& info) { return std::string(info.param.name); });

// A settings.json that is a link (dotfile managers keep it so): the kept-aside line names the link's target, whose
// folder's name may hold anything, and stays one printable line within the cut as a whole.
TEST_F(SetupFixture, the_kept_aside_line_through_a_link_is_one_printable_line_within_the_cut)
{
    auto const dir = *app->app_config_dir();
    std::filesystem::create_directories(dir);
    // The folder's name holds escape sequences, a carriage return and U+202E, the right-to-left
    // override. The 150 bytes of the inner folder's name lengthen the path, which appears in the
    // line in addition to the long value.
    auto const elsewhere = dir / "dotfiles\x1b]0;owned\x07\x1b[2J\r\xE2\x80\xAEkeep" / std::string(150, 'd');
    std::filesystem::create_directories(elsewhere);
    auto const target = elsewhere / "settings.json";
    std::string const file = R"({"language": "\u001b]0;owned\u0007)" + std::string(1000, 'y') + R"("})";
    std::ofstream(target, std::ios::binary) << file;
    std::filesystem::create_symlink(target, dir / window::settings::SETTINGS_FILE_NAME);

    ::testing::internal::CaptureStderr();
    auto saved = window::settings::settings_save(*app, app->timer_state(), window::settings::AppSettings {});
    std::string const kept = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(is_one_printable_line(kept)) << kept;
    // Checked on its own, because U+202E is valid UTF-8 and no control character, so
    // is_one_printable_line() lets it through.
    EXPECT_EQ(kept.find("\xE2\x80\xAE"), std::string::npos) << kept;
    // The bound covers the whole line here, paths included, and not only the reason; the 1 is for
    // the newline.
    EXPECT_LE(kept.size(), MAX_PRINTED_LINE_BYTES + 1) << kept;
    EXPECT_TRUE(kept.starts_with("settings file " + dir.string() + "/dotfiles?]0;owned??[2J??keep/")) << kept;
    EXPECT_NE(kept.find(" is unreadable ("), std::string::npos) << kept;
    EXPECT_NE(kept.find("); it is kept as "), std::string::npos) << kept;

    // The file itself is kept whole beside its target, under its own name.
    std::vector<std::filesystem::path> aside;
    // The printed name may be altered or shortened, so the file is looked up in the folder and not
    // by the line's text.
    for (auto const& entry : std::filesystem::directory_iterator(elsewhere))
        if (entry.path().filename().string().starts_with("settings.json.broken-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream aside_file(aside[0], std::ios::binary);
    std::ostringstream aside_text;
    aside_text << aside_file.rdbuf();
    EXPECT_EQ(aside_text.str(), file);
}

TEST_F(SetupFixture, a_temporary_file_left_by_a_killed_save_is_removed_before_the_settings_load)
{
    write_settings(window::settings::AppSettings {});
    // A child that has ended and been waited for yields a process id that was real and has no
    // running process behind it. _exit ends the child at once, without running the test program's
    // exit handlers a second time.
    pid_t const killed = ::fork();
    if (killed == 0)
        ::_exit(0);
    ::waitpid(killed, nullptr, 0);
    // The name carries the id of the process that was writing, here the ended child's.
    auto const leftover = *app->app_config_dir() / ("settings.json." + std::to_string(killed) + ".tmp");
    std::ofstream(leftover) << "{\"focusMin";
    ASSERT_TRUE(run_setup());
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST_F(SetupFixture, saved_species_gives_the_first_tray_image)
{
    window::settings::AppSettings saved;
    // Any species but the tomato does, since the tomato is also what setup shows when no settings
    // could be loaded.
    saved.pet_species = window::settings::PetSpecies::Fox;
    write_settings(saved);
    ASSERT_TRUE(run_setup());
    ASSERT_EQ(app->fake_tray->icons.size(), 1u);
    EXPECT_EQ(app->fake_tray->icons[0],
        window::pet::menu_bar_pet_icon_with_countdown(window::settings::PetSpecies::Fox, window::pet::PetBehavior::Idle,
            0, std::nullopt, window::settings::PixelTheme::Tomato));
}

TEST_F(SetupFixture, a_refused_notification_permission_prints_one_line_and_start_goes_on)
{
    permission = Err("Notification permission was denied");
    std::string printed;
    ASSERT_TRUE(run_setup(&printed));
    // Empty although the permission is refused: the job that asks for it has not run yet. Its line
    // appears only in the capture of run_background_jobs() below.
    EXPECT_EQ(printed, "");
    EXPECT_EQ(steps.back(), "desktop pet and lawn workers [menu 10, titles Tindrel;]");
    EXPECT_EQ(run_background_jobs(), "notification permission setup failed: Notification permission was denied\n");
}

// Whatever owns the notification service's name on the bus writes the error's text, and it is printed at every start.
TEST_F(SetupFixture, a_notification_servers_error_is_printed_as_one_printable_line_cut_as_a_whole)
{
    struct Case {
        char const* name;
        std::string text;
    };
    Case const cases[] = {
        { "clipboard write, screen clear, return and bell", "\x1b]52;c;ZWNobyBvd25lZA==\x07\x1b[2J\x1b[H\rdenied\x07" },
        { "200 KB in one line", std::string(200'000, 'x') },
        { "a right-to-left override",
            "denied \xE2\x80\xAE"
            "gnp.exe" },
    };
    // The beginning that has to survive in every case, even when the server's text after it is
    // cut.
    std::string const start = "notification permission setup failed: Failed to request notification permission: ";
    for (auto const& c : cases) {
        permission = Err("Failed to request notification permission: " + c.text);
        // Setup runs again on the same app for each case. The job list was emptied after the
        // previous one, so the text below comes from this case's job alone.
        ASSERT_TRUE(run_setup());
        std::string const printed = run_background_jobs();
        EXPECT_TRUE(is_one_printable_line(printed)) << c.name << ": " << printed.substr(0, 500);
        EXPECT_EQ(printed.find("\xE2\x80\xAE"), std::string::npos) << c.name;
        EXPECT_TRUE(printed.starts_with(start)) << c.name;
        EXPECT_LE(printed.size(), MAX_PRINTED_LINE_BYTES + 1) << c.name;
    }
}

TEST_F(SetupFixture, without_a_tray_start_up_completes)
{
    // The remaining steps still run, and the state in the last one shows that nothing was put into
    // the fake tray: no menu entry and no title.
    app->has_tray = false;
    ASSERT_TRUE(run_setup());
    EXPECT_EQ(steps.back(), "desktop pet and lawn workers [menu 0, titles ]");
}

// Each case breaks one step and compares the whole list, so a step that ran too late or too early
// shows up as well.
TEST_F(SetupFixture, failing_steps_end_setup_with_their_error_and_start_no_worker)
{
    struct Case {
        char const* what;
        std::function<void(SetupFixture&)> arrange;
        std::string error;
        // The steps recorded before the failure. It is empty for launch at login, which comes even
        // before the permission job is handed over.
        std::vector<std::string> steps;
    };
    // The last two cases have the same steps, because filling the menu and setting the image
    // record none of their own; the error text tells them apart.
    Case const cases[] = {
        { "launch at login", [](SetupFixture& f) { f.app->fail_launch_at_login = true; },
            "autostart entry could not be written", {} },
        { "timer durations", [](SetupFixture& f) { f.app->timer_state().engine.poison(); },
            "Timer state is unavailable", { "background job", "settings" } },
        { "tray menu", [](SetupFixture& f) { f.app->fake_tray->fail = true; }, "tray menu failed",
            { "background job", "settings", "timer:tick [menu 0, titles ]" } },
        { "first tray pet image", [](SetupFixture& f) { f.app->fake_tray->fail_icon = true; }, "tray icon failed",
            { "background job", "settings", "timer:tick [menu 0, titles ]" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh app per case, so that a poisoned engine or a failing tray does not carry over
        // into the next one. Only then is the fault arranged, and run_setup() wires the recorders
        // to the new app.
        app = FakeApp::create(clock.source());
        steps.clear();
        c.arrange(*this);
        auto result = run_setup();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(steps, c.steps) << "nothing runs after the failed step";
    }
}

TEST_F(SetupFixture, a_launch_at_login_failure_comes_before_the_accessory_switch_and_the_tray_menu)
{
    app->fail_launch_at_login = true;
    auto result = run_setup();
    ASSERT_FALSE(result);
    EXPECT_EQ(app->accessory_policy_requests, 0);
    EXPECT_TRUE(app->fake_tray->menu.empty());
    // The message names the setup hook, unlike the one for a start-up window in the next test,
    // which puts the error right after "Failed to setup app: ".
    EXPECT_EQ(setup_failure_message(result.error()),
        "Failed to setup app: error encountered during setup hook: autostart entry could not be written");
}

TEST(Setup, fatal_message_for_a_start_up_window)
{
    EXPECT_EQ(startup_window_failure_message("no display"), "Failed to setup app: no display");
}

// Setup against the real desktop pet and lawn state (reset by the fixture), with no worker threads:
// a test process must not keep pets animating behind other tests.
struct SetupWithSettings : testing::DesktopPetTest {
    // Keeps the system's services except those that ask the desktop, start workers or need the
    // tray's state. What is left applies the settings for real.
    SetupServices quiet_services()
    {
        SetupServices services = system_setup_services();
        services.ensure_notification_permission = [] { return Result<void> {}; };
        // Runs the job at once on the test's thread, so nothing is left over when setup returns.
        services.run_in_background = [](std::function<void()> job) { job(); };
        services.tray.last_click_at = &last_click_at;
        services.tray.last_popover_show = &last_popover_show;
        services.spawn_appearance_watcher = [](AppHandlePtr) {};
        services.spawn_timer_worker = [](AppHandlePtr) {};
        services.start_menu_bar_pet_animation = [](AppHandlePtr, window::pet::SettingsReader) {};
        services.spawn_desktop_pet_and_lawn_workers = [this](AppHandlePtr handle) {
            EXPECT_EQ(handle, app);
            // Read at this moment and kept, because a look at the flag after setup could not tell
            // whether it was set before or after the workers started.
            follow_enabled_when_workers_started = window::desktop_pet::NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load();
            ++desktop_workers_started;
        };
        return services;
    }

    window::tray::LastTrayClickAt last_click_at;
    window::tray::LastPopoverShow last_popover_show;
    int desktop_workers_started { 0 };
    bool follow_enabled_when_workers_started { false };
};

TEST_F(SetupWithSettings, applies_the_saved_lengths_mode_and_following_before_the_workers_start)
{
    window::settings::AppSettings saved;
    saved.focus_minutes = 50;
    saved.display_mode = window::settings::DisplayMode::Desktop;
    saved.pet_follow_mouse = true;
    ASSERT_TRUE(window::settings::write_json_atomically(
        *window::settings::settings_file_path(*app), window::settings::to_json(saved)));
    // Placing the pet needs a monitor to measure against. With a width of 1440 the expected x of
    // 1308 leaves 132 to the right edge.
    app->monitors = { Monitor { 0, 0, 1440, 900, 0, 0, 1440, 900, 1 } };

    ASSERT_TRUE(setup_app(*app, quiet_services()));
    EXPECT_EQ(desktop_workers_started, 1);
    EXPECT_TRUE(follow_enabled_when_workers_started);
    EXPECT_EQ(app->timer_state().engine.lock()->focus_seconds, 3000u);
    EXPECT_TRUE(window::desktop_pet::NATIVE_DESKTOP_PET_VISIBLE.load());
    EXPECT_EQ(window::desktop_pet::NATIVE_DESKTOP_PET_X.load(), 1308);
    // Following on raised the bubble generation once more than placing the pet did.
    EXPECT_EQ(window::desktop_pet::NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), 2u);
    // The fake runs posted work when asked to, so the queue is emptied before the panel is looked
    // at.
    app->run_posted();
    EXPECT_TRUE(pet_panel().visible);
}

TEST_F(SetupWithSettings, unreadable_settings_leave_following_off_and_every_pet_surface_hidden)
{
    auto path = *window::settings::settings_file_path(*app);
    // Well-formed JSON, but an array where the settings are an object. It fails at a later point
    // than a file cut short and must end the same way, with a printed line and nothing applied.
    ASSERT_TRUE(window::settings::write_json_atomically(path, Json::array({ "x" })));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(setup_app(*app, quiet_services()));
    std::string const printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.starts_with("failed to load saved settings: Failed to parse settings ")) << printed;
    EXPECT_TRUE(app->events_named("timer:tick").empty());
    EXPECT_FALSE(window::desktop_pet::NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load());
    EXPECT_FALSE(window::desktop_pet::NATIVE_DESKTOP_PET_VISIBLE.load());
}

TEST_F(SetupWithSettings, a_failing_display_mode_ends_setup_before_the_tray)
{
    window::settings::AppSettings saved;
    saved.display_mode = window::settings::DisplayMode::Desktop;
    ASSERT_TRUE(window::settings::write_json_atomically(
        *window::settings::settings_file_path(*app), window::settings::to_json(saved)));
    // Desktop mode needs the primary monitor to place the pet, so the failing query surfaces as an
    // error of the display mode. Unlike an unreadable file, this ends setup: the tray menu stays
    // empty and no desktop worker starts.
    app->fail_monitor_queries = true;
    auto result = setup_app(*app, quiet_services());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to resolve primary monitor: monitor query failed");
    EXPECT_TRUE(app->fake_tray->menu.empty());
    EXPECT_EQ(desktop_workers_started, 0);
}

} // namespace
} // namespace tindrel::app
