/*
 * Checks how files are created, replaced and swept in a folder where other things may already
 * stand at the wanted names. create_new_file asks for names until one is free,
 * create_temporary_beside makes up its own random name next to a target, replace_file changes a
 * target's content as a whole, and remove_stale_temporaries clears what ended writers left. The
 * fixture keeps one file outside the shared folder; the tests plant links to it and then read it
 * again, since a write that followed a link would change its text.
 */
#include "framework/file_writes.h"

#include "support/fake_app.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tindrel::framework {
namespace {

namespace fs = std::filesystem;
using testing::ended_process_id;
using testing::file_text;

// The stream is a temporary, closed at the end of the statement, so the text can be read back on
// the next line.
void put(fs::path const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }

// symlink_status does not follow links, so a link to a missing file counts as something, where
// exists would say no. A status that fails for another reason than absence counts as something
// too.
bool anything_at(fs::path const& path)
{
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

// A folder others could write to, with a file of the user's own outside it.
struct FileWrites : ::testing::Test {
    std::shared_ptr<testing::FakeApp> app = testing::FakeApp::create();
    fs::path shared = app->root / "shared";
    fs::path victim = app->root / "own" / "precious.txt";

    void SetUp() override
    {
        fs::create_directories(shared);
        // An ofstream creates no folders, so the parent has to be there before the text is put.
        fs::create_directories(victim.parent_path());
        put(victim, "the user's own text\n");
    }

    // Gives `names` in turn, counting the calls.
    std::function<Result<fs::path>()> names_from(std::vector<fs::path> names)
    {
        // The index stops at the last name, which is then given again and again. With two names,
        // the first call gives index 0, the second index 1, and later calls stay at 1. A list of
        // one name thus makes every attempt meet the same obstacle. The list must not be empty, or
        // at() throws.
        return [this, names = std::move(names)]() -> Result<fs::path> {
            return names.at(std::min(names_given++, names.size() - 1));
        };
    }
    // Lives in the fixture and is not reset by names_from, so a test that needs a fresh count sets
    // it to 0 itself.
    size_t names_given { 0 };
};

TEST_F(FileWrites, a_taken_name_gets_the_next_one_and_what_stood_there_stays_as_it_was)
{
    // Each case plants one kind of obstacle and brings its own check that the obstacle is as it
    // was after the creation.
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> plant;
        std::function<void(fs::path const&)> expect_unchanged;
    };
    // Never created by the test: if it exists afterwards, a creation went through the dangling
    // link.
    fs::path const elsewhere = app->root / "own" / "not-yet.txt";
    Case const cases[] = {
        { "a link to the user's file", [&](fs::path const& at) { fs::create_symlink(victim, at); },
            [&](fs::path const& at) {
                EXPECT_EQ(fs::read_symlink(at), victim);
                EXPECT_EQ(file_text(victim), "the user's own text\n");
            } },
        { "a link to a file yet to come", [&](fs::path const& at) { fs::create_symlink(elsewhere, at); },
            [&](fs::path const& at) {
                EXPECT_EQ(fs::read_symlink(at), elsewhere);
                EXPECT_FALSE(anything_at(elsewhere));
            } },
        { "a regular file", [&](fs::path const& at) { put(at, "planted"); },
            [&](fs::path const& at) { EXPECT_EQ(file_text(at), "planted"); } },
        { "a folder", [&](fs::path const& at) { fs::create_directories(at / "inside"); },
            [&](fs::path const& at) { EXPECT_TRUE(fs::is_directory(at / "inside")); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link and not what it points to, so the user's file outlives the
        // change from one case to the next.
        fs::remove_all(shared);
        fs::create_directories(shared);
        fs::path const taken = shared / "name.1.tmp";
        fs::path const free = shared / "name.2.tmp";
        c.plant(taken);
        names_given = 0;

        auto created = create_new_file(names_from({ taken, free }), 0600);
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ(created->path, free);
        // One call for the taken name and one for the free name; a third would mean that a free
        // name was passed over.
        EXPECT_EQ(names_given, 2u);
        // The descriptor belongs to the caller, who writes through it and closes it.
        EXPECT_TRUE(write_all(created->fd, "written"));
        ::close(created->fd);
        EXPECT_EQ(file_text(free), "written");
        c.expect_unchanged(taken);
    }
}

TEST_F(FileWrites, a_creation_that_finds_no_free_name_or_no_folder_says_so)
{
    fs::path const taken = shared / "name.tmp";
    fs::create_symlink(victim, taken);
    // Cleared first, so that the EEXIST below can only come from this call. errno is part of the
    // result and has to outlast the building of the error text.
    errno = 0;
    auto created = create_new_file(names_from({ taken }), 0600);
    ASSERT_FALSE(created);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(created.error(), taken.string() + ": 100 names tried, each already taken");
    // The count has to agree with the 100 in the text above, so changing the limit means changing
    // that expectation as well.
    EXPECT_EQ(names_given, size_t(MAX_NEW_FILE_ATTEMPTS));
    EXPECT_EQ(file_text(victim), "the user's own text\n");

    // A missing folder is reported with the system's own reason, not as names that were all taken.
    fs::path const nowhere = shared / "missing" / "name.tmp";
    created = create_new_file(names_from({ nowhere }), 0600);
    ASSERT_FALSE(created);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(created.error(), nowhere.string() + ": No such file or directory");

    // An error from the name giver is passed on word for word, with no path before it, as there is
    // none yet.
    created = create_new_file([]() -> Result<fs::path> { return Err("no name today"); }, 0600);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), "no name today");
}

TEST_F(FileWrites, a_temporary_beside_a_target_has_a_new_name_no_one_can_plant_in_advance)
{
    fs::path const target = shared / "settings.json";
    // Where earlier versions wrote: a link planted there is never used.
    fs::path const predictable = shared / ("settings.json." + std::to_string(::getpid()) + ".tmp");
    fs::create_symlink(victim, predictable);

    // The permissions checked below depend on the umask: 0666 without 022 gives 0644, while 0600
    // stays 0600. The umask belongs to the whole process, so it is put back before any assertion
    // can leave the test.
    mode_t const umask_before = ::umask(022);
    auto first = create_temporary_beside(target, 0666);
    auto second = create_temporary_beside(target, 0600);
    ::umask(umask_before);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();

    // Target name, process id, sixteen random letters or digits, then the suffix. The random part
    // is what cannot be known beforehand.
    std::regex const shape("settings\\.json\\." + std::to_string(::getpid()) + "\\.[A-Za-z0-9]{16}\\.tmp");
    for (NewFile const* file : { &*first, &*second }) {
        EXPECT_EQ(file->path.parent_path(), shared);
        EXPECT_TRUE(std::regex_match(file->path.filename().string(), shape)) << file->path;
        // Close-on-exec keeps the open file from being inherited by a program started meanwhile.
        EXPECT_TRUE(::fcntl(file->fd, F_GETFD) & FD_CLOEXEC);
        EXPECT_TRUE(write_all(file->fd, "x"));
        ::close(file->fd);
    }
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(fs::status(first->path).permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(second->path).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::read_symlink(predictable), victim);
    EXPECT_EQ(file_text(victim), "the user's own text\n");
}

TEST_F(FileWrites, a_replaced_file_changes_alone_and_a_failed_replace_leaves_no_temporary)
{
    fs::path const target = shared / "entry.desktop";
    put(target, "old");
    fs::create_symlink(victim, shared / ("entry.desktop." + std::to_string(::getpid()) + ".tmp"));
    ASSERT_TRUE(replace_file(target, "new entry", 0644));
    EXPECT_EQ(file_text(target), "new entry");
    EXPECT_EQ(file_text(victim), "the user's own text\n");

    // A folder where the file should be cannot be replaced by a rename.
    fs::path const folder = shared / "folder.desktop";
    fs::create_directories(folder / "inside");
    auto replaced = replace_file(folder, "text", 0644);
    ASSERT_FALSE(replaced);
    // The error has to begin with the target's path, not with that of the temporary the caller
    // never sees.
    EXPECT_TRUE(replaced.error().starts_with(folder.string() + ": ")) << replaced.error();
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(shared))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order.
    std::sort(names.begin(), names.end());
    // The exact list is the proof: a temporary left by either replace would show up as a fourth
    // name.
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "entry.desktop", "entry.desktop." + std::to_string(::getpid()) + ".tmp", "folder.desktop" }));
}

TEST_F(FileWrites, start_up_removes_the_temporaries_of_ended_writers_and_never_follows_a_link)
{
    fs::path const target = shared / "journal.json";
    std::string const ended = std::to_string(ended_process_id());
    std::string const running = std::to_string(::getpid());
    std::string const random = "Ab3dEf7hIj9kLm0n";
    std::vector<std::string> const removed {
        "journal.json." + ended + ".tmp", // as earlier versions named them
        "journal.json." + ended + "." + random + ".tmp",
    };
    // Each name misses the pattern or the ended writer in one respect: a running process, 15
    // random characters instead of 16, a character outside letters and digits, something after the
    // suffix, a process id that is no number or is empty, and another target's name.
    std::vector<std::string> const kept {
        "journal.json." + running + "." + random + ".tmp",
        "journal.json." + ended + ".Ab3dEf7hIj9kLm0.tmp", // a random part of another length
        "journal.json." + ended + ".Ab3dEf7hIj9kLm0-.tmp",
        "journal.json." + ended + "." + random + ".tmp.bak",
        "journal.json.x." + random + ".tmp",
        "journal.json.." + random + ".tmp",
        "other.json." + ended + "." + random + ".tmp",
    };
    for (auto const& name : removed)
        put(shared / name, "half a write");
    for (auto const& name : kept)
        put(shared / name, "someone else's");
    // Not files of ours, though named as if: a link (to the user's file) and a folder.
    fs::path const link = shared / ("journal.json." + ended + ".Zz3dEf7hIj9kLm0n.tmp");
    // The link's name and the folder's fit the removable pattern in full, ended process id and 16
    // characters included, so only their file type can save them.
    fs::create_symlink(victim, link);
    fs::path const folder = shared / ("journal.json." + ended + ".Yy3dEf7hIj9kLm0n.tmp");
    fs::create_directories(folder);

    remove_stale_temporaries(target);
    for (auto const& name : removed)
        EXPECT_FALSE(anything_at(shared / name)) << name;
    // Comparing the text shows that the file is still there and also that nothing rewrote it.
    for (auto const& name : kept)
        EXPECT_EQ(file_text(shared / name), "someone else's") << name;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(file_text(victim), "the user's own text\n");
    EXPECT_TRUE(fs::is_directory(folder));
}

} // namespace
} // namespace tindrel::framework
