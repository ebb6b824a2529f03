/*
 * Runs Autostart against a real folder beneath the fake app's root. Enabling has to write one
 * desktop entry, disabling has to take it away, and a program path that an entry cannot carry has
 * to be refused with nothing written. Each test builds an Autostart from a folder and a program
 * path, calls it, and checks the returned result, the folder on disk, or both; the escaping rules
 * are read from desktop_entry(), which gives the text without a file.
 */
#include "framework/autostart.h"
#include "support/fake_app.h"
#include "support/test_files.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace tindrel::framework {
namespace {

using testing::file_text;

struct AutostartFixture : ::testing::Test {
    std::shared_ptr<testing::FakeApp> app = testing::FakeApp::create();
    // Only the path is built here; a test that needs something to stand there first creates it
    // itself.
    std::filesystem::path dir = app->root / "config" / "autostart";
};

TEST_F(AutostartFixture, enabling_writes_the_entry_and_disabling_removes_it)
{
    Autostart autostart(dir, "/usr/bin/tindrel");
    // Asking before the first enable has to succeed with false rather than fail, as the result is
    // dereferenced unchecked.
    EXPECT_EQ(*autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(file_text(dir / "tindrel.desktop"),
        "[Desktop Entry]\nType=Application\nName=Tindrel\nComment=A menu bar pomodoro companion with a pixel pet.\n"
        "TryExec=/usr/bin/tindrel\nExec=\"/usr/bin/tindrel\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(*autostart.is_enabled(), true);
    ASSERT_TRUE(autostart.enable()) << "enabling twice rewrites the same entry";
    ASSERT_TRUE(autostart.disable());
    EXPECT_EQ(*autostart.is_enabled(), false);
    // is_empty throws when the folder is missing, so this also demands that disabling removes the
    // entry and not the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no temporary file is left behind";
}

TEST_F(AutostartFixture, enabling_sweeps_what_a_killed_write_left_beside_the_entry)
{
    std::filesystem::create_directories(dir);
    // The process id in the name belongs to a process that has ended, which marks the file as a
    // leftover and not a write still going on.
    std::filesystem::path const left
        = dir / ("tindrel.desktop." + std::to_string(testing::ended_process_id()) + ".tmp");
    std::ofstream(left) << "[Desktop Entry]\n";
    ASSERT_TRUE(Autostart(dir, "/usr/bin/tindrel").enable());
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(dir / "tindrel.desktop"));
}

// A link at the name the entry's temporary once had (the folder may be reached through a link itself) never
// leads the write to another file.
TEST_F(AutostartFixture, enabling_leaves_a_link_at_a_temporary_name_and_its_target_alone)
{
    std::filesystem::create_directories(dir);
    std::filesystem::path const own = app->root / "own.txt";
    std::ofstream(own) << "the user's own";
    // This id is the running test's own, so the link does not count as an ended writer's leftover
    // and has to survive.
    std::filesystem::path const planted = dir / ("tindrel.desktop." + std::to_string(::getpid()) + ".tmp");
    std::filesystem::create_symlink(own, planted);
    ASSERT_TRUE(Autostart(dir, "/usr/bin/tindrel").enable());
    EXPECT_TRUE(file_text(dir / "tindrel.desktop").starts_with("[Desktop Entry]\n"));
    EXPECT_EQ(file_text(own), "the user's own");
    // is_symlink looks at the link itself, whereas exists would follow it to own.txt.
    ASSERT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_EQ(std::filesystem::read_symlink(planted), own);
}

// Exec quotes the path as a command line's argument; TryExec, a plain string, only doubles a backslash.
TEST_F(AutostartFixture, the_exec_and_try_exec_lines_escape_every_special_character)
{
    struct Case {
        char const* path;
        char const* exec;
        char const* try_exec;
    };
    // Exec is escaped twice: quoting puts a backslash before the character, then the entry's
    // string rules double that backslash. So one backslash in the path becomes two and then four,
    // while `$` ends up behind two. A percent sign is doubled in Exec only, where a single one
    // would begin a field code.
    Case const cases[] = {
        { "/home/a b/tindrel", R"(Exec="/home/a b/tindrel")", "TryExec=/home/a b/tindrel" },
        { "/opt/$HOME/t", R"(Exec="/opt/\\$HOME/t")", "TryExec=/opt/$HOME/t" },
        { "/opt/`rm`/t", R"(Exec="/opt/\\`rm\\`/t")", "TryExec=/opt/`rm`/t" },
        { "/opt/\"q\"/t", R"(Exec="/opt/\\"q\\"/t")", R"(TryExec=/opt/"q"/t)" },
        { "/opt/back\\slash/t", R"(Exec="/opt/back\\\\slash/t")", R"(TryExec=/opt/back\\slash/t)" },
        { "/opt/100%u/t", R"(Exec="/opt/100%%u/t")", "TryExec=/opt/100%u/t" },
    };
    for (Case const& c : cases) {
        auto entry = Autostart(dir, c.path).desktop_entry();
        ASSERT_TRUE(entry) << c.path;
        // The line breaks on both sides make this a match of the whole line, so "Exec=" cannot be
        // found inside "TryExec=".
        EXPECT_NE(entry->find("\n" + std::string(c.exec) + "\n"), std::string::npos) << *entry;
        EXPECT_NE(entry->find("\n" + std::string(c.try_exec) + "\n"), std::string::npos) << *entry;
    }
}

TEST_F(AutostartFixture, a_path_with_a_line_break_is_refused_and_nothing_is_written)
{
    // Written as it stands, the part after the break would become an Exec line of its own.
    Autostart autostart(dir, "/opt/evil\nExec=/bin/sh");
    auto enabled = autostart.enable();
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().find("control character"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "tindrel.desktop"));
}

// The desktop refuses an entry that is not UTF-8, so enabling must fail rather than report success.
TEST_F(AutostartFixture, a_path_that_is_not_utf8_is_refused_and_nothing_is_written)
{
    // Three ways to break UTF-8: a lead byte with no continuation after it, an overlong form of
    // the slash, and a four-byte sequence that stops after three.
    for (char const* path : { "/opt/caf\xE9/tindrel", "/opt/\xC0\xAF/tindrel", "/opt/\xF0\x9F\x8D/tindrel" }) {
        Autostart autostart(dir, path);
        auto enabled = autostart.enable();
        ASSERT_FALSE(enabled) << path;
        EXPECT_EQ(enabled.error(), "cannot start the program at login: its path is not valid UTF-8") << path;
        EXPECT_FALSE(std::filesystem::exists(dir / "tindrel.desktop")) << path;
    }
    EXPECT_TRUE(Autostart(dir, "/opt/caf\xC3\xA9/tindrel").enable()) << "UTF-8 beyond ASCII is fine";
}

TEST_F(AutostartFixture, an_unwritable_place_reports_an_error)
{
    std::filesystem::create_directories(app->root / "config");
    // A file in the folder's place makes creating the folder fail even for root, which missing
    // permissions would not.
    std::ofstream(app->root / "config" / "autostart") << "a file where the folder should be";
    auto enabled = Autostart(dir, "/usr/bin/tindrel").enable();
    ASSERT_FALSE(enabled);
    EXPECT_TRUE(enabled.error().starts_with("cannot ")) << enabled.error();
}

} // namespace
} // namespace tindrel::framework
