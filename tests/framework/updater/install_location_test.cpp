#include "framework/updater/install_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tindrel::framework {
namespace {

TEST(InstallLocation, only_a_program_in_a_writable_folder_outside_usr_replaces_itself)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tindrel-location.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    std::filesystem::path const own = pattern;

    struct Case {
        std::filesystem::path program;
        bool replaceable;
    };
    Case const cases[] = {
        { own / "tindrel", true },
        // A package's program and a system install: their package manager or administrator updates them,
        // whoever runs them (also root, who could write there).
        { "/usr/bin/tindrel", false },
        { "/usr/local/bin/tindrel", false },
        { "/usr/../usr/bin/tindrel", false },
        // Read-only for every user, root included.
        { "/proc/self/tindrel", false },
        { own / "missing-folder" / "tindrel", false },
        { "tindrel", false },
        { "/", false },
    };
    for (Case const& c : cases)
        EXPECT_EQ(program_can_replace_itself(c.program), c.replaceable) << c.program;
    std::filesystem::remove_all(own);
}

} // namespace
} // namespace tindrel::framework
