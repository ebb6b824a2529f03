#include "framework/qt/session/updater_setup.h"
#include "framework/qt/support/qt_test_app.h"
#include "support/fake_app.h"
#include "support/quieted_standard_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace tindrel::framework {
namespace {

// A restart that cannot start the new program says why, and this program runs on; one that starts it ends this one.
TEST(RestartProgram, a_failed_start_keeps_its_reason_and_the_program_running)
{
    testing::ensure_core_application();
    std::filesystem::path const folder
        = std::filesystem::temp_directory_path() / ("tindrel-restart-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path const not_executable = folder / "tindrel";
    std::ofstream(not_executable) << "#!/bin/sh\n";
    std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read);

    struct Case {
        std::filesystem::path program;
        std::string error; // empty: started
        std::optional<int> exit_status;
    };
    Case const cases[] = {
        { "/bin/true", "", 0 },
        { folder / "missing",
            "Failed to restart: could not start " + (folder / "missing").string() + ": No such file or directory",
            std::nullopt },
        { not_executable, "Failed to restart: could not start " + not_executable.string() + ": Permission denied",
            std::nullopt },
    };
    for (Case const& c : cases) {
        auto app = testing::FakeApp::create();
        auto restarted = restart_program(*app, c.program);
        EXPECT_EQ(restarted ? std::string() : restarted.error(), c.error) << c.program;
        EXPECT_EQ(app->exit_status, c.exit_status) << c.program;
    }
    std::filesystem::remove_all(folder);
}

// The running program writes its standard error to /dev/null (the web engine's output); the new start must not
// inherit that, or its diagnostics are lost.
TEST(RestartProgram, the_new_start_writes_to_the_standard_error_the_user_started_the_program_with)
{
    testing::ensure_core_application();
    std::filesystem::path const folder
        = std::filesystem::temp_directory_path() / ("tindrel-restart-stderr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path const program = folder / "tindrel";
    std::ofstream(program) << "#!/bin/sh\necho restarted >&2\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    testing::QuietedStandardError quieted;
    ASSERT_TRUE(quieted.ready());
    auto app = testing::FakeApp::create();
    ASSERT_TRUE(restart_program(*app, program));
    // Read until the new start closed its end: its line has been written by then.
    EXPECT_EQ(quieted.terminal_text(), "restarted\n");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tindrel::framework
