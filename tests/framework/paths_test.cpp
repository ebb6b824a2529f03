/*
 * Checks that xdg_base_dir keeps an absolute value, falls back to the home directory for a
 * missing, empty or relative one, and gives nothing without a home.
 */
#include "framework/paths.h"

#include <gtest/gtest.h>

namespace tindrel::framework {
namespace {

TEST(Paths, xdg_base_directories)
{
    EXPECT_EQ(*xdg_base_dir("/x/data", "/home/u", ".local/share"), "/x/data");
    EXPECT_EQ(*xdg_base_dir(nullptr, "/home/u", ".local/share"), "/home/u/.local/share");
    EXPECT_EQ(*xdg_base_dir("", "/home/u", ".config"), "/home/u/.config");
    EXPECT_EQ(*xdg_base_dir("relative/dir", "/home/u", ".config"), "/home/u/.config") << "relative values are ignored";
    EXPECT_FALSE(xdg_base_dir(nullptr, nullptr, ".config"));
    // An empty home counts as none, so no path such as /.config comes out.
    EXPECT_FALSE(xdg_base_dir(nullptr, "", ".config"));
}


} // namespace
} // namespace tindrel::framework
