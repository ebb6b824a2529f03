/*
 * Exercises the settings file on a real file system: copying the older file, loading with
 * migration, clamping and reuse of the last record, merging, atomic writing, clean-up of
 * temporaries, and the fallback from notch mode. The fixture's `store` does the file part of a
 * save under the settings lock, while loads take that lock themselves. `put` writes files
 * directly, standing for older forms and for other programs. Two tests need another process: one
 * kills a saver between or inside writes, the other poisons the lock, which stays so until its
 * process ends.
 */
#include "window/settings/settings_store.h"

#include "support/fake_app.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <sstream>
#include <csignal>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawn, so the saver runs with this process's environment.
extern char** environ;

namespace tindrel::window::settings {
namespace {

namespace fs = std::filesystem;
using testing::ended_process_id;
using testing::FakeApp;
using testing::file_text;

// Compared byte for byte with a stored default record, so order, indentation and the line feed
// after the brace all count. A new or renamed setting has to be entered here in its sorted place.
constexpr char const* DEFAULTS_FILE = R"({
  "autoCheckUpdates": true,
  "breakNotificationsEnabled": true,
  "displayMode": "menuBar",
  "focusMinutes": 25,
  "focusNotificationsEnabled": true,
  "language": "system",
  "lawnPosition": "bottom",
  "longBreakInterval": 4,
  "longBreakMinutes": 15,
  "petFollowMouse": false,
  "petOpacity": 100,
  "petSpecies": "tomato",
  "petSpeed": 50,
  "pixelTheme": "tomato",
  "shortBreakMinutes": 5,
  "showDesktopPetCountdown": true
}
)";

// Six of the seven required keys, without braces, so that it can be joined into a larger object;
// `settings_text` adds the seventh, displayMode.
constexpr char const* REQUIRED_KEYS = R"("focusMinutes": 25, "shortBreakMinutes": 5, "longBreakMinutes": 15,
    "longBreakInterval": 4, "petSpeed": 50, "petOpacity": 100)";

// Writes in place and without the settings lock, as an editor or another program would. An
// existing file is truncated, and a link is followed to its target.
void put(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file whose keys hold the seven required ones and `more` (a JSON fragment, may be empty).
std::string settings_text(std::string const& display_mode, std::string const& more = "")
{
    // `more` has to bring its own leading comma. It comes last, so a key repeated in it overrides
    // the earlier value: `, "petSpeed": 90` wins over the 50 of the required keys.
    return "{" + std::string(REQUIRED_KEYS) + R"(, "displayMode": ")" + display_mode + "\"" + more + "}";
}

// Finds files by the ending .tmp alone, whoever made them. A missing directory gives an empty
// list, because the error goes to `ignored` and is not thrown.
std::vector<fs::path> leftovers(fs::path const& directory)
{
    std::vector<fs::path> found;
    std::error_code ignored;
    for (auto const& entry : fs::directory_iterator(directory, ignored)) {
        if (entry.path().filename().string().ends_with(".tmp"))
            found.push_back(entry.path());
    }
    return found;
}

// The 32 points at the top are both the safe-area inset and the difference between the full
// height, 982, and the visible one, 950.
Screen notched_screen()
{
    Screen screen = testing::FakeDesktop::screen({ 0, 0, 1512, 982 }, { 0, 0, 1512, 950 });
    screen.safe_area_insets.top = 32;
    return screen;
}

// Members are initialised in the order they are written: the paths are derived from `app`, and
// `file` and `legacy` from `config_dir`. Moving them would read a member before it exists.
struct SettingsStore : ::testing::Test {
    std::shared_ptr<FakeApp> app = FakeApp::create();
    fs::path config_dir = *app->app_config_dir();
    fs::path file = config_dir / "settings.json";
    fs::path legacy = config_dir.parent_path() / "com.quillory.desktop" / "settings.json";

    // The file part of a save: merge and write under the lock.
    Result<void> store(AppSettings const& settings)
    {
        // The guard has to span both the merge and the write. If it were let go between them, a
        // store by another thread could be overwritten with the keys read before it.
        auto guard = lock_settings_io();
        if (!guard)
            return Err(guard.error());
        auto merged = merge_settings_with_existing(file, settings);
        if (!merged)
            return Err(merged.error());
        return replace_settings_unlocked(file, *merged);
    }
};

TEST_F(SettingsStore, without_any_file_loads_give_defaults_and_create_nothing)
{
    auto loaded = load_app_settings(*app);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, AppSettings {});
    // A load with nothing on file must not even create the folder.
    EXPECT_FALSE(fs::exists(config_dir));
    EXPECT_EQ(settings_get(*app), loaded);
}

TEST_F(SettingsStore, stored_record_is_pretty_sorted_json_with_a_final_line_feed)
{
    ASSERT_TRUE(store(AppSettings {}));
    EXPECT_EQ(file_text(file), DEFAULTS_FILE);
    // The temporary has become the target, so nothing may be left beside it.
    EXPECT_TRUE(leftovers(config_dir).empty());
}

TEST_F(SettingsStore, older_product_file_is_copied_once_and_left_in_place)
{
    put(legacy, settings_text("lawn", R"(, "petSpecies": "fox")"));
    // Asking for the path is what makes the copy; no load is needed. The copy is byte for byte, so
    // migration comes only with the first load.
    auto path = settings_file_path(*app);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, file);
    EXPECT_EQ(file_text(file), file_text(legacy));

    auto loaded = load_app_settings(*app);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->display_mode, DisplayMode::Lawn);
    EXPECT_EQ(loaded->pet_species, PetSpecies::Fox);

    // Once ours exists the older file is never looked at again.
    ASSERT_TRUE(store(AppSettings {}));
    // The older file now says desktop and ours says menuBar, so a second copy would change the
    // mode seen below.
    put(legacy, settings_text("desktop"));
    EXPECT_EQ(load_app_settings(*app)->display_mode, DisplayMode::MenuBar);
}

TEST_F(SettingsStore, failed_copy_of_the_older_file_is_reported_and_retried)
{
    // A directory with something in it stands where the older file belongs, so it is found but
    // cannot be copied as a file.
    fs::create_directories(legacy / "not-a-file");
    auto path = settings_file_path(*app);
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().starts_with(
        "Failed to migrate legacy settings " + legacy.string() + " to " + file.string() + ": "))
        << path.error();
    // A load passes the same error on. Falling back to defaults here would hide the user's older
    // settings.
    EXPECT_EQ(load_app_settings(*app).error(), path.error());

    // With a proper file in place the next call tries the copy again, so one failure is not
    // remembered.
    fs::remove_all(legacy);
    put(legacy, settings_text("desktop"));
    EXPECT_EQ(settings_file_path(*app), file);
    EXPECT_EQ(load_app_settings(*app)->display_mode, DisplayMode::Desktop);
}

TEST_F(SettingsStore, copy_without_a_creatable_directory_is_reported)
{
    put(legacy, settings_text("desktop"));
    // Puts a regular file at the directory's own path, so creating the directory has to fail.
    put(config_dir, "a file where the directory belongs");
    auto path = settings_file_path(*app);
    ASSERT_FALSE(path);
    EXPECT_TRUE(path.error().starts_with("Failed to create migrated settings directory " + config_dir.string() + ": "))
        << path.error();
}

TEST_F(SettingsStore, older_species_and_combined_flag_are_migrated_once)
{
    // The keys are out of order and one is unknown, with unsorted keys inside it. That shows what
    // a write-back changes: the order and the migrated keys, but no unknown value.
    put(file,
        R"({"zUnknown": {"b": 1, "a": [true]}, "petSpecies": "turtle", "notificationsEnabled": false, )"
            + std::string(REQUIRED_KEYS) + R"(, "displayMode": "desktop"})");

    auto loaded = load_app_settings(*app);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->pet_species, PetSpecies::Tomato);
    // Neither of the two newer flags is on file, so both take the value false from the combined
    // one.
    EXPECT_FALSE(loaded->focus_notifications_enabled);
    EXPECT_FALSE(loaded->break_notifications_enabled);

    auto stored = Json::parse(file_text(file));
    EXPECT_EQ(stored["petSpecies"], "tomato");
    EXPECT_EQ(stored["notificationsEnabled"], false);
    EXPECT_EQ(stored["focusNotificationsEnabled"], false);
    EXPECT_EQ(stored["breakNotificationsEnabled"], false);
    EXPECT_EQ(stored["zUnknown"], Json::parse(R"({"a": [true], "b": 1})"));
    EXPECT_FALSE(stored.contains("lawnPosition")); // a write-back adds no other key
    // The write-back sorts the keys, so the added breakNotificationsEnabled comes first although
    // the file began with zUnknown.
    EXPECT_TRUE(file_text(file).starts_with("{\n  \"breakNotificationsEnabled\": false,\n"));

    auto migrated_text = file_text(file);
    // Sets the time stamp to a value no fresh write would give, so a rewrite shows even if it
    // stores the same bytes.
    fs::last_write_time(file, fs::file_time_type {});
    ASSERT_TRUE(load_app_settings(*app));
    EXPECT_EQ(fs::last_write_time(file), fs::file_time_type {}) << "a migrated file is not written again";
    EXPECT_EQ(file_text(file), migrated_text);
}

TEST_F(SettingsStore, any_species_that_is_not_current_is_stored_as_tomato)
{
    // The match is exact: another case, a number, null, or an object with the right name as its
    // key do not count as the species fox.
    for (char const* species : { R"("Fox")", "3", "null", R"({"fox":null})" }) {
        put(file, settings_text("desktop", std::string(R"(, "petSpecies": )") + species));
        auto loaded = load_app_settings(*app);
        ASSERT_TRUE(loaded) << species << ": " << loaded.error();
        EXPECT_EQ(loaded->pet_species, PetSpecies::Tomato);
        EXPECT_EQ(Json::parse(file_text(file))["petSpecies"], "tomato") << species;
    }
}

TEST_F(SettingsStore, combined_flag_of_another_type_changes_nothing)
{
    // A string is no boolean, so the migration takes nothing from it. The load then refuses the
    // record because of that same key, and the file keeps its text.
    std::string text = settings_text("desktop", R"(, "notificationsEnabled": "no")");
    put(file, text);
    auto loaded = load_app_settings(*app);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(),
        "Failed to parse settings " + file.string() + R"(: invalid type: string "no", expected a boolean)");
    EXPECT_EQ(file_text(file), text);
}

TEST_F(SettingsStore, loads_clamp_but_the_file_keeps_its_values_until_a_store)
{
    // Both keys repeat ones from the required set and override them. The load raises 0 to 1 and 5
    // to 20 in the record it returns, and writes nothing back.
    std::string text = settings_text("desktop", R"(, "focusMinutes": 0, "petOpacity": 5)");
    put(file, text);
    auto loaded = load_app_settings(*app);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->focus_minutes, 1u);
    EXPECT_EQ(loaded->pet_opacity, 20u);
    EXPECT_EQ(file_text(file), text);
}

TEST_F(SettingsStore, bad_files_fail_loads_stay_as_they_were_and_are_replaced_by_a_store)
{
    struct Case {
        char const* name;
        std::string text;
        std::string reason_start;
        bool object; // a store keeps the object's other keys
    };
    // The texts fail at three stages: as JSON, by their outer type, or at a single field. In the
    // last case, `{"keep": ` takes 9 columns and one level. The 127 brackets that follow reach
    // level 128, so the 128th is the one refused, at column 9 + 128 = 137.
    Case const cases[] = {
        { "empty", "", "parse error at line 1, column 1", false },
        { "not JSON", "pomodoro = 25\n", "parse error at line 1, column 1", false },
        { "truncated", "{\"focusMinutes\": 25,\n  \"short", "parse error at line 2, column", false },
        { "an array", "[25, 5]", "invalid length 2, expected struct AppSettings with 17 elements", false },
        { "a string", "\"settings\"", "invalid type: string \"settings\", expected struct AppSettings", false },
        { "a wrong type", settings_text("desktop", R"(, "petSpeed": "fast", "keep": [1])"),
            "invalid type: string \"fast\", expected u32", true },
        { "a missing key", R"({"focusMinutes": 25, "keep": [1]})", "missing field `shortBreakMinutes`", true },
        { "a wrong type and an older species",
            settings_text("desktop", R"(, "petSpecies": "turtle", "petSpeed": -4, "keep": 1)"),
            "invalid value: integer `-4`, expected u32", true },
        { "too deep", "{\"keep\": " + std::string(200, '[') + std::string(200, ']') + "}",
            "parse error at line 1, column 137: nesting deeper than 128 levels", false },
    };
    for (auto const& c : cases) {
        put(file, c.text);
        auto loaded = load_app_settings(*app);
        ASSERT_FALSE(loaded) << c.name;
        std::string prefix = "Failed to parse settings " + file.string() + ": ";
        EXPECT_TRUE(loaded.error().starts_with(prefix + c.reason_start)) << c.name << ": " << loaded.error();
        // This covers the older species beside a wrong type as well: a migration is not written
        // back when the record as a whole does not load.
        EXPECT_EQ(file_text(file), c.text) << c.name;

        AppSettings saved;
        saved.pet_speed = 70;
        ASSERT_TRUE(store(saved)) << c.name;
        auto stored = Json::parse(file_text(file));
        // 16 keys are stored for a record. Where the old text was a readable object its `keep`
        // survives as the 17th; otherwise there was nothing to merge with.
        EXPECT_EQ(stored.size(), c.object ? 17u : 16u) << c.name;
        EXPECT_EQ(stored["petSpecies"], "tomato") << c.name;
        EXPECT_EQ(stored["petSpeed"], 70) << c.name;
        EXPECT_EQ(stored.contains("keep"), c.object) << c.name;
        // The bad file leaves no lasting failure behind: once it is replaced, the next load
        // succeeds.
        EXPECT_EQ(load_app_settings(*app)->pet_speed, 70u) << c.name;
    }
}

TEST_F(SettingsStore, every_change_of_the_file_is_seen_by_the_next_load)
{
    // Loads reuse the last record while the file stays the same; any change must show at once.
    AppSettings fox;
    fox.pet_species = PetSpecies::Fox;
    ASSERT_TRUE(store(fox));
    EXPECT_EQ(load_app_settings(*app)->pet_species, PetSpecies::Fox);
    EXPECT_EQ(load_app_settings(*app)->pet_species, PetSpecies::Fox) << "an unchanged file gives the same record";

    AppSettings pig = fox;
    pig.pet_species = PetSpecies::Pig; // the same size as fox: only this program's write tells them apart
    ASSERT_TRUE(store(pig));
    EXPECT_EQ(load_app_settings(*app)->pet_species, PetSpecies::Pig) << "a store replacing the file";

    // An edit that does not go through `store` has to be noticed from the file itself, since
    // nothing in this program announces it.
    put(file, settings_text("desktop", R"(, "petSpeed": 90)"));
    auto edited = load_app_settings(*app);
    ASSERT_TRUE(edited) << edited.error();
    EXPECT_EQ(edited->pet_speed, 90u) << "an edit in place by another program";
    EXPECT_EQ(edited->display_mode, DisplayMode::Desktop);

    // Two loads, because a failed one must neither bring back the last good record nor leave
    // something that the second would take for one.
    put(file, "{ not json");
    EXPECT_FALSE(load_app_settings(*app)) << "a damaged file fails every load, never gives the last record";
    EXPECT_FALSE(load_app_settings(*app));

    // The reused record has to go with its file; otherwise the speed of 90 would live on.
    fs::remove(file);
    EXPECT_EQ(load_app_settings(*app)->pet_speed, AppSettings {}.pet_speed) << "a removed file gives the defaults";
    EXPECT_EQ(load_app_settings(*app)->pet_speed, AppSettings {}.pet_speed) << "and again while there is none";

    // The load before found no file, and that finding must not be reused either.
    put(file, settings_text("desktop", R"(, "petSpeed": 30)"));
    auto created = load_app_settings(*app);
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(created->pet_speed, 30u) << "a file written by another program where there was none";
}

TEST_F(SettingsStore, text_that_is_not_utf8_fails_the_read)
{
    // The lone byte E9 is Latin-1 for an accented e and not valid UTF-8. It is reported as a
    // failed read, not as a parse error.
    std::string text = settings_text("desktop", ", \"name\": \"caf\xE9\"");
    put(file, text);
    auto loaded = load_app_settings(*app);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Failed to read settings " + file.string() + ": stream did not contain valid UTF-8");
    EXPECT_EQ(file_text(file), text);
}

// The pet workers read the file on every frame: only a regular file of a sane size is read, and a
// FIFO or device never blocks the read or fills the memory.
TEST_F(SettingsStore, only_a_regular_file_up_to_one_mebibyte_is_read)
{
    // A valid record filled up with spaces, which JSON allows after the value. Only the size
    // differs between the two limit cases, so a refusal can only come from the limit.
    std::string const padded_to_limit = [] {
        std::string text = settings_text("desktop");
        return text + std::string(SETTINGS_MAX_FILE_BYTES - text.size(), ' ');
    }();
    struct Case {
        char const* name;
        // Makes whatever should stand at the settings path. An ASSERT inside it ends only the
        // lambda, not the test.
        std::function<void(fs::path const&)> make;
        char const* reason; // nullptr: the file loads
    };
    Case const cases[] = {
        { "a FIFO", [](fs::path const& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "not a regular file" },
        { "a link to /dev/zero", [](fs::path const& at) { fs::create_symlink("/dev/zero", at); },
            "not a regular file" },
        { "a directory", [](fs::path const& at) { fs::create_directories(at); }, "not a regular file" },
        { "one byte over the limit", [&](fs::path const& at) { put(at, padded_to_limit + " "); },
            "larger than 1 MiB" },
        { "exactly the limit", [&](fs::path const& at) { put(at, padded_to_limit); }, nullptr },
        { "a link to a regular file", [&](fs::path const& at) {
             put(config_dir / "elsewhere.json", settings_text("lawn"));
             // The relative name is resolved against the settings folder, where the target was
             // just written.
             fs::create_symlink("elsewhere.json", at);
         },
            nullptr },
    };
    for (auto const& c : cases) {
        // Removes a link itself and does not follow it, so the device behind the case before is
        // not touched.
        fs::remove_all(config_dir);
        fs::create_directories(config_dir);
        c.make(file);
        // The load runs on a thread of its own so that this one can give up after five seconds if
        // it blocks.
        auto loading = std::async(std::launch::async, [&] { return load_app_settings(*app); });
        // A future from std::async waits in its destructor, so leaving the test with the reader
        // still stuck would hang. Opening the write end of the FIFO releases it first.
        if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let a read stuck in a FIFO go before failing.
            ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
            FAIL() << c.name << ": the load blocked";
        }
        auto loaded = loading.get();
        if (!c.reason) {
            EXPECT_TRUE(loaded) << c.name << ": " << loaded.error();
            continue;
        }
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error(), "Failed to read settings " + file.string() + ": " + c.reason) << c.name;
    }
}

TEST_F(SettingsStore, store_keeps_keys_it_does_not_know_and_the_older_flag)
{
    // Holds three keys outside the stored record: the older combined flag, an object and a
    // fraction.
    put(file,
        settings_text("lawn",
            R"(, "notificationsEnabled": true, "focusNotificationsEnabled": true,)"
            R"( "breakNotificationsEnabled": true, "Later": {"z": 1, "a": null}, "a": 1.5)"));
    AppSettings saved;
    saved.display_mode = DisplayMode::Desktop;
    saved.break_notifications_enabled = false;
    ASSERT_TRUE(store(saved));
    auto text = file_text(file);
    auto stored = Json::parse(text);
    // The 16 keys of a record, plus notificationsEnabled, Later and a, make 19.
    EXPECT_EQ(stored.size(), 19u);
    EXPECT_EQ(stored["displayMode"], "desktop");
    EXPECT_EQ(stored["breakNotificationsEnabled"], false);
    // The older flag stays true although the break flag is now false; a store carries it along
    // without bringing it up to date.
    EXPECT_EQ(stored["notificationsEnabled"], true);
    EXPECT_EQ(stored["a"], 1.5);
    // Byte order: capitals before small letters, at every level.
    EXPECT_TRUE(text.starts_with("{\n  \"Later\": {\n    \"a\": null,\n    \"z\": 1\n  },\n  \"a\": 1.5,\n")) << text;
    EXPECT_TRUE(text.ends_with("}\n"));
}

TEST_F(SettingsStore, failed_writes_leave_the_target_and_no_temporary_file)
{
    put(file, "before\n");

    // The rename cannot replace a directory: the target itself.
    fs::path blocked = config_dir / "blocked.json";
    // The file inside makes the directory non-empty, and its text shows afterwards that the
    // directory was left alone.
    put(blocked / "inside", "x");
    auto written = write_json_atomically(blocked, Json::object());
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Failed to commit settings " + blocked.string() + ": ")) << written.error();
    EXPECT_EQ(file_text(blocked / "inside"), "x");
    EXPECT_TRUE(leftovers(config_dir).empty());

    // A string that is not UTF-8 cannot be serialised.
    written = write_json_atomically(file, Json { { "name", "caf\xE9" } });
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Failed to serialize settings: ")) << written.error();
    EXPECT_EQ(file_text(file), "before\n");
    EXPECT_TRUE(leftovers(config_dir).empty());

    // A target whose name leaves no room for the temporary's longer one.
    fs::path const long_name = config_dir / std::string(240, 's');
    put(long_name, "before\n");
    written = write_json_atomically(long_name, Json::object());
    ASSERT_FALSE(written);
    // The dot after the path shows that the error names the temporary, which begins with the
    // target's name, and not the target.
    EXPECT_TRUE(written.error().starts_with("Failed to create temporary settings " + long_name.string() + "."))
        << written.error();
    EXPECT_TRUE(written.error().ends_with(": File name too long")) << written.error();
    EXPECT_EQ(file_text(long_name), "before\n");
    fs::remove(long_name);

    // The directory cannot be created: a file stands in its place.
    fs::path under_file = config_dir / "settings.json" / "nested.json";
    written = write_json_atomically(under_file, Json::object());
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Failed to create settings directory " + file.string() + ": "))
        << written.error();
    EXPECT_EQ(file_text(file), "before\n");
    EXPECT_TRUE(leftovers(config_dir).empty());
}

// A file at the name this process's temporary once had is someone else's: it stays as it is.
TEST_F(SettingsStore, write_creates_missing_directories_and_leaves_a_file_at_a_temporary_name)
{
    fs::path deep = config_dir / "a" / "b" / "settings.json";
    fs::path temporary = deep;
    // Built from the target's name, this process's id and .tmp: a name that could be taken for one
    // of our own temporaries.
    temporary += "." + std::to_string(::getpid()) + ".tmp";
    put(temporary, "content that is longer than the new one");
    // Three levels of folders are involved, and the keys are given out of order; the text below
    // shows them sorted.
    ASSERT_TRUE(write_json_atomically(deep, Json { { "b", 1 }, { "a", Json::array() } }));
    EXPECT_EQ(file_text(deep), "{\n  \"a\": [],\n  \"b\": 1\n}\n");
    // The old content is longer than the new record, so an overwritten or truncated file could not
    // be mistaken for an untouched one.
    EXPECT_EQ(file_text(temporary), "content that is longer than the new one");
    // The planted file is the only .tmp left, so the temporary really used had another name and is
    // gone.
    EXPECT_EQ(leftovers(deep.parent_path()), std::vector<fs::path> { temporary });
}

// settings.json links into a folder others can write to: a link planted there at a name a save could
// use never turns the save against another file, and the settings are saved all the same.
TEST_F(SettingsStore, a_link_planted_beside_a_linked_target_changes_nothing_but_the_settings)
{
    fs::path const shared = config_dir.parent_path() / "shared";
    fs::path const own = config_dir.parent_path() / "own" / "notes.txt";
    // Named after the link's target, since that is the file beside which a temporary is made.
    fs::path const planted = shared / ("tindrel.json." + std::to_string(::getpid()) + ".tmp");
    struct Case {
        char const* name;
        fs::path planted_to;
        std::optional<std::string> before; // the linked file's text, if any
    };
    // In the second case the planted link dangles. Opening it for writing would create a new file,
    // which is why the check there is that none exists.
    Case const cases[] = {
        { "a link to a file of the user's", own, "the user's notes\n" },
        { "a link to a file yet to come", own.parent_path() / "new.txt", std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The planted link outlives a store, so each case needs fresh folders before it can plant
        // its own.
        for (fs::path const& folder : { config_dir, shared, own.parent_path() }) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        put(shared / "tindrel.json", settings_text("lawn"));
        fs::create_symlink(shared / "tindrel.json", file);
        if (c.before)
            put(c.planted_to, *c.before);
        fs::create_symlink(c.planted_to, planted);

        AppSettings saved;
        saved.pet_speed = 80;
        ASSERT_TRUE(store(saved));
        EXPECT_EQ(Json::parse(file_text(shared / "tindrel.json"))["petSpeed"], 80);
        if (c.before)
            EXPECT_EQ(file_text(c.planted_to), *c.before);
        else
            EXPECT_FALSE(fs::exists(c.planted_to));
        // The settings link has to survive too: the new record replaces the target, not the link.
        EXPECT_EQ(fs::read_symlink(file), shared / "tindrel.json");
        ASSERT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(fs::read_symlink(planted), c.planted_to);
        EXPECT_EQ(leftovers(shared), std::vector<fs::path> { planted });
    }
}

// Dotfile managers keep settings.json as a link into their own folder: a store replaces the link's
// target, atomically, and the link stays.
TEST_F(SettingsStore, store_writes_through_links_to_their_target)
{
    fs::path const dotfiles = config_dir.parent_path() / "dotfiles";
    struct Case {
        char const* name;
        std::vector<std::pair<fs::path, fs::path>> links; // link, what it points to
        fs::path target;
        bool target_exists;
    };
    // A relative link is resolved against the folder it lies in, a chain is followed to its end,
    // and a link to a missing file leads to that file being created.
    Case const cases[] = {
        { "a relative link", { { file, "../dotfiles/tindrel.json" } }, dotfiles / "tindrel.json", true },
        { "an absolute link", { { file, dotfiles / "tindrel.json" } }, dotfiles / "tindrel.json", true },
        { "a chain of two", { { file, "chained.json" }, { config_dir / "chained.json", dotfiles / "tindrel.json" } },
            dotfiles / "tindrel.json", true },
        { "a link to a file yet to come", { { file, dotfiles / "new.json" } }, dotfiles / "new.json", false },
    };
    for (auto const& c : cases) {
        fs::remove_all(config_dir);
        fs::remove_all(dotfiles);
        fs::create_directories(config_dir);
        fs::create_directories(dotfiles);
        // The extra key shows whether a store merged with the record behind the link. For a target
        // yet to come there is nothing to merge.
        if (c.target_exists)
            put(c.target, settings_text("lawn", R"(, "keep": true)"));
        for (auto const& [link, to] : c.links)
            fs::create_symlink(to, link);

        AppSettings saved;
        saved.pet_speed = 80;
        ASSERT_TRUE(store(saved)) << c.name;
        for (auto const& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << c.name << ": " << link << " was replaced";
            // Comparing what the link points to also catches a link that was removed and made
            // again with another target.
            EXPECT_EQ(fs::read_symlink(link), to) << c.name;
        }
        auto stored = Json::parse(file_text(c.target));
        EXPECT_EQ(stored["petSpeed"], 80) << c.name;
        EXPECT_EQ(stored.contains("keep"), c.target_exists) << c.name;
        EXPECT_EQ(load_app_settings(*app)->pet_speed, 80u) << c.name;
        EXPECT_TRUE(leftovers(config_dir).empty()) << c.name;
        // Both folders are searched, since a temporary could be left beside the link or beside the
        // target.
        EXPECT_TRUE(leftovers(dotfiles).empty()) << c.name;
    }
}

TEST_F(SettingsStore, store_refuses_a_link_to_anything_but_a_regular_file)
{
    struct Case {
        char const* name;
        fs::path to;
        std::string reason;
    };
    // The device and the directory exist but cannot be replaced by a record; the link to itself
    // never arrives at a file, so the system's own text about loops is the reason.
    Case const cases[] = {
        { "a device", "/dev/null", "/dev/null is not a regular file" },
        { "a directory", config_dir.parent_path(), config_dir.parent_path().string() + " is not a regular file" },
        { "itself", "settings.json", "Too many levels of symbolic links" },
    };
    fs::create_directories(config_dir);
    for (auto const& c : cases) {
        // Takes away the link of the case before, not what it points to. In the first round there
        // is nothing to remove, which is no error.
        fs::remove(file);
        fs::create_symlink(c.to, file);
        auto stored = store(AppSettings {});
        ASSERT_FALSE(stored) << c.name;
        EXPECT_EQ(stored.error(), "Failed to commit settings " + file.string() + ": " + c.reason) << c.name;
        // A refused store must not solve the problem by putting a regular file in place of the
        // link.
        EXPECT_EQ(fs::read_symlink(file), c.to) << c.name;
        EXPECT_TRUE(leftovers(config_dir).empty()) << c.name;
    }
}

TEST_F(SettingsStore, start_up_removes_the_temporaries_of_ended_processes_only)
{
    fs::path const dotfiles = config_dir.parent_path() / "dotfiles";
    // Ids of one ended and one running process. Only a file that carries the id of an ended one
    // may be removed.
    std::string const ended = std::to_string(ended_process_id());
    std::string const running = std::to_string(::getpid());
    put(dotfiles / "tindrel.json", settings_text("desktop"));
    fs::create_directories(config_dir);
    fs::create_symlink(dotfiles / "tindrel.json", file);

    // Both forms of name are cleared: the id alone, and the id followed by a further part.
    std::vector<fs::path> const removed {
        dotfiles / ("tindrel.json." + ended + ".tmp"),
        dotfiles / ("tindrel.json." + ended + ".q7Rz0pLm3XwK9aBc.tmp"),
    };
    // Each name fails one condition: its process still runs, the id is not a number or is missing,
    // something follows .tmp, it belongs to another target, or the id has 20 digits and fits no
    // process id.
    std::vector<fs::path> const kept {
        dotfiles / ("tindrel.json." + running + ".tmp"),
        dotfiles / "tindrel.json.1.tmp", // init runs
        dotfiles / "tindrel.json.x.tmp",
        dotfiles / "tindrel.json..tmp",
        dotfiles / ("tindrel.json." + ended + ".tmp.bak"),
        dotfiles / ("other.json." + ended + ".tmp"),
        dotfiles / "tindrel.json.99999999999999999999.tmp",
    };
    for (auto const& path : removed)
        put(path, "half a record");
    for (auto const& path : kept)
        put(path, "someone else's");
    // Not a file at all: left alone as well.
    fs::path const folder = config_dir / ("settings.json." + ended + ".tmp");
    fs::create_directories(folder);

    // Called with the link, yet the files to clear lie beside its target, so the clean-up has to
    // follow the link as a store does.
    remove_stale_settings_temporaries(file);
    for (auto const& path : removed)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (auto const& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(load_app_settings(*app));
}

// kill -9 at random moments of a process that stores records without pause: the file is always a
// whole record, and the next start removes what the killed write left.
TEST_F(SettingsStore, a_save_killed_at_any_moment_leaves_a_whole_file_and_start_up_clears_its_temporary)
{
    // A whole record stands there from the start, so no round can find the file missing.
    ASSERT_TRUE(store(AppSettings {}));
    // The fixed seed gives the same delays on every run, though where in a write a kill lands
    // still depends on scheduling.
    std::mt19937 random(20);
    std::uniform_int_distribution<int> delay_us(0, 5'000);
    int killed_mid_write = 0;
    for (int round = 0; round < 200; ++round) {
        int output[2];
        // With O_CLOEXEC the saver does not inherit the two pipe ends themselves. The copy that
        // the file action puts on its standard output has no such flag and stays open.
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // Copied into strings because argv needs pointers to characters that may be changed.
        std::string program = TINDREL_SETTINGS_SAVER;
        std::string argument = file.string();
        char* argv[] = { program.data(), argument.data(), nullptr };
        pid_t saver = 0;
        int const spawned = ::posix_spawn(&saver, program.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ASSERT_EQ(spawned, 0);
        // Once its first save is done, the kill comes at a random moment among the next ones.
        char line[16] {};
        // Blocks until the saver prints its line. This process has closed its own copy of the
        // write end, so a saver that dies early gives 0 here and not an endless wait.
        ASSERT_GT(::read(output[0], line, sizeof line), 0) << "round " << round << ": the saver never saved";
        ::close(output[0]);
        // Up to 5 ms, a span in which the saver goes on storing. It prints only once, so the
        // closed pipe cannot stop it.
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(saver, SIGKILL);
        // The killed saver has to be reaped before the clean-up: until then its id still belongs
        // to a zombie, and its temporary might be taken for that of a running process.
        int status = 0;
        ::waitpid(saver, &status, 0);
        // The saver returns 1 when a step of its own fails. That must not pass for a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the saver stopped by itself, status " << status;

        // A temporary left over proves that the kill came between its creation and the rename. At
        // least one such round is needed for the test to mean anything.
        if (!leftovers(config_dir).empty())
            ++killed_mid_write;
        remove_stale_settings_temporaries(file);
        ASSERT_TRUE(leftovers(config_dir).empty()) << "round " << round;
        // The read below does not lock for itself. The guard ends with each round, so the next one
        // can take the lock again.
        auto guard = lock_settings_io();
        auto read = read_settings_unlocked(file);
        ASSERT_TRUE(read) << "round " << round << ": " << read.error();
    }
    EXPECT_GT(killed_mid_write, 0) << "no kill landed inside a write; the test shows nothing";
}

TEST_F(SettingsStore, stored_notch_stays_on_a_notched_screen_and_off_the_main_thread)
{
    std::string text = settings_text("notch");
    put(file, text);

    // Notch is given up only when a screen without one is really seen. The three loads cover a
    // notch that is there, a load off the main thread, and a main thread that finds no screens;
    // the file stays as it is throughout.
    app->desktop.screen_list = { notched_screen() };
    EXPECT_EQ(load_app_settings(*app)->display_mode, DisplayMode::Notch);

    app->desktop.screen_list = { testing::FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 875 }) };
    app->desktop.main_thread = false;
    EXPECT_EQ(load_app_settings(*app)->display_mode, DisplayMode::Notch);

    app->desktop.main_thread = true;
    app->desktop.screen_list.clear();
    EXPECT_EQ(load_app_settings(*app)->display_mode, DisplayMode::Notch);

    EXPECT_EQ(file_text(file), text);
    EXPECT_TRUE(app->events.empty());
}

TEST_F(SettingsStore, stored_notch_on_a_screen_without_notch_is_stored_as_menu_bar_without_an_event)
{
    put(file, settings_text("notch", R"(, "focusMinutes": 0, "keep": "me")"));
    auto loaded = load_app_settings(*app);
    ASSERT_TRUE(loaded) << loaded.error();
    // Unlike a clamped value, this change is written back by the load itself. No event goes out,
    // even though the stored mode changes.
    EXPECT_EQ(loaded->display_mode, DisplayMode::MenuBar);
    EXPECT_EQ(loaded->focus_minutes, 1u);

    auto stored = Json::parse(file_text(file));
    EXPECT_EQ(stored["displayMode"], "menuBar");
    EXPECT_EQ(stored["focusMinutes"], 1); // the record as read, clamped
    EXPECT_EQ(stored["keep"], "me");
    // The whole record is written, not only the mode: its 16 keys and the unknown `keep`.
    EXPECT_EQ(stored.size(), 17u);
    EXPECT_TRUE(app->events.empty());
}

TEST_F(SettingsStore, display_mode_fallback_stores_menu_bar_and_broadcasts_it)
{
    put(file, settings_text("notch", R"(, "keep": true)"));
    ASSERT_TRUE(persist_display_mode_fallback(*app));
    auto stored = Json::parse(file_text(file));
    EXPECT_EQ(stored["displayMode"], "menuBar");
    EXPECT_EQ(stored["keep"], true);

    auto events = app->events_named("settings:changed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "");
    // The stored values equal the defaults apart from the mode, which has just become menuBar, so
    // a default record is what the event should carry. The unknown `keep` stays on file and out of
    // the payload.
    AppSettings expected;
    EXPECT_EQ(events[0].payload.dump(), to_json(expected).dump());
}

TEST_F(SettingsStore, display_mode_fallback_with_menu_bar_already_stored_does_nothing)
{
    std::string text = settings_text("menuBar");
    put(file, text);
    ASSERT_TRUE(persist_display_mode_fallback(*app));
    EXPECT_EQ(file_text(file), text);
    EXPECT_TRUE(app->events.empty());

    // Without a file the mode counts as menuBar already, so there is nothing to store and no file
    // may appear.
    fs::remove(file);
    ASSERT_TRUE(persist_display_mode_fallback(*app));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsStore, display_mode_fallback_keeps_menu_bar_stored_when_the_event_fails)
{
    put(file, settings_text("lawn"));
    app->fail_emit = true;
    // The file is written before the event is sent. A failed event is reported, but the stored
    // mode is not taken back.
    auto result = persist_display_mode_fallback(*app);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to emit fallback settings event: event channel closed");
    EXPECT_EQ(Json::parse(file_text(file))["displayMode"], "menuBar");
}

TEST_F(SettingsStore, display_mode_fallback_reports_an_unreadable_file)
{
    put(file, "{");
    auto result = persist_display_mode_fallback(*app);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to parse settings " + file.string() + ": ")) << result.error();
    // The fallback does not replace a file it cannot read; the user's text stays for them to mend.
    EXPECT_EQ(file_text(file), "{");
}

TEST_F(SettingsStore, concurrent_loads_and_stores_always_see_a_whole_file)
{
    ASSERT_TRUE(store(AppSettings {}));
    // Threads count failures instead of asserting, so each one runs to its end. The counter is
    // atomic because all four may raise it.
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value, since the loop changes it while earlier threads still run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                AppSettings settings;
                // Gives 0 to 39, within the allowed range, so clamping plays no part.
                settings.pet_speed = static_cast<uint32_t>(t * 10 + i % 10);
                if (!store(settings))
                    ++failures;
                if (!load_app_settings(*app))
                    ++failures;
            }
        });
    }
    // Joining first makes sure that no store is under way when the count and the folder are
    // checked.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(leftovers(config_dir).empty());
}

// Poisons the settings lock, then answers 0 when every operation refuses and the file is untouched.
int run_with_poisoned_lock(AppHandle& app, fs::path const& file, std::string const& text)
{
    // The exception leaves the block while the guard is still held, and it is the guard's
    // destruction during unwinding that poisons the lock. Catching it here lets the child go on to
    // its questions.
    try {
        auto guard = SETTINGS_IO_LOCK.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
    // Loads and the fallback have to give the lock's own message too; defaults in its place would
    // hide that the settings were not read.
    std::vector<std::string> answers {
        lock_settings_io().error(),
        load_app_settings(app).error(),
        settings_get(app).error(),
        persist_display_mode_fallback(app).error(),
    };
    // Wrong answers are printed before they are counted, as the parent learns only the exit code.
    int wrong = 0;
    for (auto const& answer : answers) {
        if (answer != "Settings I/O lock is poisoned") {
            std::fprintf(stderr, "answered: %s\n", answer.c_str());
            ++wrong;
        }
    }
    // The text is compared as well, so an operation that reports the error but still writes does
    // not pass.
    return wrong == 0 && file_text(file) == text ? 0 : 1;
}

// The lock stays poisoned for the rest of the process, so this runs in a child process.
TEST_F(SettingsStore, poisoned_lock_refuses_every_later_operation)
{
    put(file, settings_text("lawn"));
    // In this style the child starts the test program afresh and runs this test up to the
    // statement below, so `put` above runs there too. It does not depend on threads or locks left
    // by other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        std::_Exit(run_with_poisoned_lock(*app, file, settings_text("lawn"))), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tindrel::window::settings
