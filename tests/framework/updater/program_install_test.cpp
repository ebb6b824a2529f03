#include "framework/updater/program_install.h"

#include "support/minisign_tool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>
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
