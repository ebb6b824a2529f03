#include "framework/qt/support/qt_test_app.h"
#include "framework/qt/session/updater_setup.h"
#include "support/fake_app.h"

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

} // namespace
} // namespace tindrel::framework
