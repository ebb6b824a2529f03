#include "framework/updater/program_install.h"
#include "framework/program_start.h"

#include "support/minisign_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tindrel::framework {
namespace {

using testing::read_file_text;

struct InstallFixture : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("tindrel-install-" + std::to_string(::getpid()) + "-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::path program = folder / "tindrel";
    std::string const old_program = "old program";

    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        std::ofstream(program, std::ios::binary) << old_program;
        ::chmod(program.c_str(), 0751);
    }
    void TearDown() override
    {
        ::chmod(folder.c_str(), 0755);
        std::filesystem::remove_all(folder);
    }

    static std::span<uint8_t const> bytes(std::string const& text)
    {
        return { reinterpret_cast<uint8_t const*>(text.data()), text.size() };
    }

    size_t entries() const
    {
        return size_t(
            std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
    }

    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (auto const& entry : std::filesystem::directory_iterator(folder))
            found.insert(entry.path().filename().string());
        return found;
    }
};

TEST_F(InstallFixture, the_new_program_replaces_the_old_keeping_its_mode_and_leaves_nothing_beside_it)
{
    struct stat before { };
    ASSERT_EQ(::stat(program.c_str(), &before), 0);
    std::string const new_program(300000, 'n');
    auto installed = install_program_file(program, bytes(new_program));
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file_text(program), new_program);
    struct stat after { };
    ASSERT_EQ(::stat(program.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0751u);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed into place, not the old one rewritten";
    EXPECT_EQ(entries(), 1u);
}

TEST_F(InstallFixture, an_unwritable_program_folder_leaves_the_program_unchanged)
{
    // Root writes into any folder whatever its mode, so as root the program sits on a read-only file system.
    std::filesystem::path const target = ::geteuid() == 0 ? std::filesystem::path("/proc/self/cmdline") : program;
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    std::string const before = read_file_text(target);
    auto installed = install_program_file(target, bytes("new program"));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().rfind("Failed to install the update: cannot write the new program beside ", 0), 0u)
        << installed.error();
    EXPECT_EQ(read_file_text(target), before);
}

TEST_F(InstallFixture, an_update_file_is_written_in_pieces_and_removed_unless_installed)
{
    std::string partial_name;
    {
        auto file = ProgramUpdateFile::create(program);
        ASSERT_TRUE(file) << file.error();
        partial_name = (*file)->path().filename().string();
        EXPECT_EQ(partial_name.rfind(".tindrel.update-", 0), 0u);
        ASSERT_TRUE((*file)->append(bytes("new ")));
        ASSERT_TRUE((*file)->append(bytes("program")));
        EXPECT_EQ((*file)->size(), 11u);
        EXPECT_EQ(read_file_text((*file)->path()), "new program");
        std::string seen;
        ASSERT_TRUE((*file)->with_contents([&](std::span<uint8_t const> contents) -> Result<void> {
            seen.assign(reinterpret_cast<char const*>(contents.data()), contents.size());
            return {};
        }));
        EXPECT_EQ(seen, "new program");
    }
    EXPECT_EQ(names(), (std::set<std::string> { "tindrel" })) << "dropped before installing: removed";
    EXPECT_EQ(read_file_text(program), old_program);

    auto file = ProgramUpdateFile::create(program);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->append(bytes("new program")));
    ASSERT_TRUE((*file)->install());
    EXPECT_FALSE((*file)->append(bytes("more"))) << "an installed file takes nothing more";
    file->reset();
    EXPECT_EQ(read_file_text(program), "new program");
    EXPECT_EQ(names(), (std::set<std::string> { "tindrel" }));
}

// Only files of the update file's exact name, regular, and not locked by a running writer are removed; links,
// folders and look-alikes are left alone.
TEST_F(InstallFixture, only_abandoned_update_files_are_removed_at_start)
{
    std::filesystem::create_directories(folder / ".tindrel.update-dir123");
    std::ofstream(folder.parent_path() / (folder.filename().string() + "-outside")) << "not ours";
    std::filesystem::create_symlink(
        folder.parent_path() / (folder.filename().string() + "-outside"), folder / ".tindrel.update-link12");
    for (char const* name : { ".tindrel.update-Ab3xYz", ".tindrel.update-zzzzzz", ".tindrel.update-12345",
             ".tindrel.update-1234567", ".other.update-abcdef", "tindrel.update-abcdef", ".tindrel.update-" })
        std::ofstream(folder / name) << "left over";
    auto running = ProgramUpdateFile::create(program);
    ASSERT_TRUE(running);
    std::string const running_name = (*running)->path().filename().string();

    EXPECT_EQ(remove_abandoned_update_files(program), 2u);
    EXPECT_EQ(names(),
        (std::set<std::string> { "tindrel", running_name, ".tindrel.update-dir123", ".tindrel.update-link12",
            ".tindrel.update-12345", ".tindrel.update-1234567", ".other.update-abcdef", "tindrel.update-abcdef",
            ".tindrel.update-" }));
    EXPECT_EQ(read_file_text(folder.parent_path() / (folder.filename().string() + "-outside")), "not ours");
    std::filesystem::remove(folder.parent_path() / (folder.filename().string() + "-outside"));
    EXPECT_EQ(remove_abandoned_update_files(folder / "missing" / "tindrel"), 0u) << "an unreadable folder is skipped";
}

// The writer is another process, killed with SIGKILL in the middle of its download: its lock goes with it.
TEST_F(InstallFixture, a_killed_writers_update_file_is_removed_at_the_next_start)
{
    std::filesystem::path const left = folder / ".tindrel.update-K1lled";
    char const* const writer = "import fcntl, os, sys, time\n"
                               "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
                               "os.write(fd, b'half a program')\n"
                               "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                               "time.sleep(60)\n";
    auto started = start_program_detached("/usr/bin/python3", { "-c", writer, left.string() });
    ASSERT_TRUE(started) << started.error();
    auto locked_by_writer = [&] {
        int const fd = ::open(left.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool const locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    };
    for (int i = 0; i < 200 && !locked_by_writer(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(locked_by_writer());

    EXPECT_EQ(remove_abandoned_update_files(program), 0u);
    EXPECT_TRUE(std::filesystem::exists(left)) << "the writer still runs";
    ::kill(*started, SIGKILL);
    ::waitpid(*started, nullptr, 0);
    EXPECT_EQ(remove_abandoned_update_files(program), 1u);
    EXPECT_EQ(names(), (std::set<std::string> { "tindrel" }));
}

TEST_F(InstallFixture, a_missing_program_or_a_folder_in_its_place_is_refused)
{
    auto missing = install_program_file(folder / "gone", bytes("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Failed to install the update: cannot read the program file", 0), 0u);
    std::filesystem::create_directories(folder / "dir");
    EXPECT_FALSE(install_program_file(folder / "dir", bytes("x")));
    EXPECT_EQ(entries(), 2u) << "no partial file is left";
}

} // namespace
} // namespace tindrel::framework
