/*
 * Checks the journal file that holds focus sessions not yet stored: writing and reading it back,
 * refusing broken content, and clearing up temporary files. A write replaces the whole list by way
 * of a temporary file in the same folder, and an empty list removes the journal. The tests
 * therefore look at the folder's names as well as the sessions read, since a leftover temporary
 * would show only there. Failures are provoked with real files, folders and links under the fake
 * app's data folder.
 */
#include "data/pending_journal.h"

#include "support/fake_app.h"
#include "support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tindrel::data {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ended_process_id;
using testing::file_text;

// A directory is listed in no particular order, so the names are sorted to let the tests compare
// them with a fixed sequence.
std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The path is taken from the app, so the app must stay declared before it.
struct PendingJournal : ::testing::Test {
    std::shared_ptr<testing::FakeApp> app = testing::FakeApp::create();
    fs::path path = *pending_journal_path(*app);
    NewFocusSession a { "2024-05-01T09:35:01+02:00", "2024-05-01T10:00:01+02:00", 1500 };
    // The duration is the largest value that fits in 32 bits, and the times carry a fraction. Both
    // must survive the round trip; one second more is refused as 4294967296 in the broken cases.
    NewFocusSession b { "2024-05-01T10:05:01.250+02:00", "2024-05-01T10:30:01.250+02:00", 4294967295u };

    // Puts raw text in place without the journal's own writer, so that content it would never
    // produce can be read. The stream is a temporary that closes at the end of the statement, so
    // the text is on disk before the caller reads it.
    void write_text(std::string const& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(PendingJournal, lies_beside_the_database_and_keeps_the_sessions_in_order_until_the_list_is_empty)
{
    EXPECT_EQ(path, *app->app_data_dir() / "tindrel.pending-sessions.json");
    EXPECT_THAT(*read_pending_journal(path), ElementsAre()) << "no journal: nothing pending";

    ASSERT_TRUE(write_pending_journal(path, { a, b }));
    EXPECT_THAT(*read_pending_journal(path), ElementsAre(a, b));
    EXPECT_THAT(names_in(path.parent_path()), ElementsAre("tindrel.pending-sessions.json"))
        << "the temporary file is renamed into place";
    // The new list replaces the old one; nothing is appended or merged, so a session is dropped by
    // writing the list without it.
    ASSERT_TRUE(write_pending_journal(path, { b }));
    EXPECT_THAT(*read_pending_journal(path), ElementsAre(b));

    ASSERT_TRUE(write_pending_journal(path, {}));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(write_pending_journal(path, {})) << "removing a journal that is not there";
}

TEST_F(PendingJournal, a_broken_journal_is_an_error_that_leaves_the_file_as_it_was)
{
    // The error names the first entry that fails, counted from 1. In the fourth case the first
    // entry is valid although its end is no time: the end only has to be text, while the start
    // must parse. A duration that is zero, negative or too large for 32 bits is reported as if it
    // were missing.
    struct Case {
        char const* text;
        char const* error;
    } const cases[] = {
        { "[{\"startedAt\":\"2024-05-01T09:35:01+02:00\",", "not JSON" },
        { "{\"startedAt\":\"2024-05-01T09:35:01+02:00\"}", "not a list of sessions" },
        { "[42]", "entry 1: not an object" },
        { R"([{"startedAt":"2024-05-01T09:35:01+02:00","endedAt":"x","durationSeconds":1500},{"endedAt":"x"}])",
            "entry 2: no startedAt text" },
        { R"([{"startedAt":"2024-05-01T09:35:01+02:00","durationSeconds":1500}])", "entry 1: no endedAt text" },
        { R"([{"startedAt":"2024-05-01T09:35:01+02:00","endedAt":"x","durationSeconds":0}])",
            "entry 1: no durationSeconds" },
        { R"([{"startedAt":"2024-05-01T09:35:01+02:00","endedAt":"x","durationSeconds":-5}])",
            "entry 1: no durationSeconds" },
        { R"([{"startedAt":"2024-05-01T09:35:01+02:00","endedAt":"x","durationSeconds":4294967296}])",
            "entry 1: no durationSeconds" },
        { R"([{"startedAt":"yesterday","endedAt":"x","durationSeconds":1500}])",
            "entry 1: startedAt is not an RFC 3339 time" },
    };
    for (auto const& c : cases) {
        write_text(c.text);
        auto read = read_pending_journal(path);
        ASSERT_FALSE(read) << c.text;
        EXPECT_THAT(read.error(), HasSubstr(c.error)) << c.text;
        // The bytes are compared after the failed read, which proves that reading neither deletes
        // nor rewrites a journal it cannot understand.
        EXPECT_EQ(file_text(path), c.text);
    }

    // The last case left a regular file here, which must go before a folder can take its name.
    // Unlike a missing journal, which reads as an empty list, a folder is an error.
    fs::remove(path);
    fs::create_directories(path);
    EXPECT_FALSE(read_pending_journal(path)) << "a folder in its place";
}

TEST_F(PendingJournal, only_temporaries_of_writers_that_ended_are_removed)
{
    ASSERT_TRUE(write_pending_journal(path, { a }));
    // The number must belong to a process that is no longer running; otherwise the files named
    // after it would rightly be kept.
    pid_t const ended = ended_process_id();
    ASSERT_GT(ended, 0);
    std::string const base = path.filename().string();
    // Only the first two names go: they carry the journal's name and an ended process, with or
    // without a further part. The others stay because the writer is this process, the number is 1,
    // which is a running process, there is no number at all, or the file belongs to another name.
    for (std::string const& name :
        { base + "." + std::to_string(ended) + ".tmp", base + "." + std::to_string(ended) + ".0123456789abcDEF.tmp",
            base + "." + std::to_string(::getpid()) + ".tmp", base + ".1.tmp", base + ".x.tmp",
            "other." + std::to_string(ended) + ".tmp" })
        std::ofstream(path.parent_path() / name) << "partial";
    remove_stale_pending_journal_temporaries(path);
    EXPECT_THAT(names_in(path.parent_path()),
        ::testing::UnorderedElementsAre("other." + std::to_string(ended) + ".tmp", base,
            base + "." + std::to_string(::getpid()) + ".tmp", base + ".1.tmp", base + ".x.tmp"));
}

// The journal's folder may be reached through a link into a folder others can write to: what they plant
// at a name a write could use never changes, and the journal is written all the same.
TEST_F(PendingJournal, what_stands_at_a_temporary_name_is_left_as_it_was)
{
    fs::create_directories(path.parent_path());
    fs::path const own = app->root / "own.txt";
    std::ofstream(own) << "the user's own";
    // This is the name a writer would use if it were made from the journal's name and the process
    // number alone, so anyone could work it out beforehand.
    fs::path const predictable
        = path.parent_path() / (path.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    struct Case {
        char const* name;
        std::function<void()> plant;
        std::function<void()> expect_unchanged;
    };
    Case const cases[] = {
        { "a link to the user's file", [&] { fs::create_symlink(own, predictable); },
            [&] {
                EXPECT_EQ(file_text(own), "the user's own");
                // An assertion that fails here leaves only the lambda, not the test. It keeps the
                // next line from reading the target of something that is no longer a link, which
                // would throw.
                ASSERT_TRUE(fs::is_symlink(predictable));
                EXPECT_EQ(fs::read_symlink(predictable), own);
            } },
        { "a regular file", [&] { std::ofstream(predictable) << "planted"; },
            [&] { EXPECT_EQ(file_text(predictable), "planted"); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last case planted, since a link cannot be created over an existing name.
        // Removing a link leaves its target alone, and on the first pass there is nothing to
        // remove.
        fs::remove(predictable);
        c.plant();
        // The write must succeed while that name is taken, so it has to use another one instead of
        // opening, following or replacing what stands there.
        ASSERT_TRUE(write_pending_journal(path, { a, b }));
        EXPECT_THAT(*read_pending_journal(path), ElementsAre(a, b));
        c.expect_unchanged();
        // Just the journal and the planted entry may remain, so the temporary really used is gone
        // too. The journal sorts first because its name is the beginning of the other.
        EXPECT_THAT(
            names_in(path.parent_path()), ElementsAre(path.filename().string(), predictable.filename().string()));
    }
}

TEST_F(PendingJournal, a_failed_write_says_why_and_keeps_the_last_journal)
{
    ASSERT_TRUE(write_pending_journal(path, { a }));
    // A file where the journal's folder should be stops every write, even for root.
    fs::path const blocked = path.parent_path() / "blocked" / "tindrel.pending-sessions.json";
    std::ofstream(path.parent_path() / "blocked") << "a file";
    auto failed = write_pending_journal(blocked, { a, b });
    ASSERT_FALSE(failed);
    // The message must name the path, so that it tells which place could not be written.
    EXPECT_THAT(failed.error(), HasSubstr("blocked"));

    // Here the folder can be written to, but the journal's own name is taken by a folder, which a
    // file cannot replace.
    fs::create_directories(path.parent_path() / "journal-is-a-folder" / "tindrel.pending-sessions.json");
    EXPECT_FALSE(
        write_pending_journal(path.parent_path() / "journal-is-a-folder" / "tindrel.pending-sessions.json", { a }));
    // Both failures aimed at other paths below the same folder; the journal written at the start
    // must still read back whole.
    EXPECT_THAT(*read_pending_journal(path), ElementsAre(a));
}

} // namespace
} // namespace tindrel::data
