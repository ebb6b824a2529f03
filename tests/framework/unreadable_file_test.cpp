#include "framework/unreadable_file.h"
#include "support/fake_app.h"
#include "support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tindrel::framework {
namespace {

namespace fs = std::filesystem;

using testing::file_text;

struct UnreadableFile : ::testing::Test {
    std::shared_ptr<testing::FakeApp> app = testing::FakeApp::create();
    fs::path path = app->root / "data" / "stored.json";

    void write_text(std::string const& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(UnreadableFile, a_file_set_aside_keeps_its_bytes_and_is_never_overwritten)
{
    write_text("not a journal");
    auto first = set_aside_unreadable_file(path);
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(file_text(*first), "not a journal");
    EXPECT_THAT(first->filename().string(), ::testing::StartsWith("stored.json.broken-"));

    write_text("another broken one");
    auto second = set_aside_unreadable_file(path);
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(*second, *first);
    EXPECT_EQ(file_text(*first), "not a journal");
    EXPECT_EQ(file_text(*second), "another broken one");
}

TEST_F(UnreadableFile, keeping_aside_says_where_and_a_file_that_cannot_move_is_left_without_a_word)
{
    write_text("{ \"typo\" ");
    ::testing::internal::CaptureStderr();
    auto kept = keep_unreadable_file_aside("settings file", path, "parse error at line 1");
    std::string const printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(printed,
        "settings file " + path.string() + " is unreadable (parse error at line 1); it is kept as " + kept->string()
            + "\n");
    EXPECT_EQ(file_text(*kept), "{ \"typo\" ");

    ::testing::internal::CaptureStderr();
    auto missing = keep_unreadable_file_aside("settings file", path, "gone");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

} // namespace
} // namespace tindrel::framework
