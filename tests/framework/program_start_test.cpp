#include "framework/program_start.h"
#include "support/quieted_standard_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tindrel::framework {
namespace {

std::set<int> open_descriptors_of(pid_t pid)
{
    std::set<int> found;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        found.insert(std::stoi(entry.path().filename().string()));
    return found;
}

// The restarted program must not keep the old one's descriptors: those held the web engine's helper processes
// and its debugging port alive after the old program had ended.
TEST(ProgramStart, the_child_has_only_standard_input_output_and_error_open)
{
    // Inheritable on purpose, as descriptors that libraries open without close-on-exec are.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    int const file = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(file, 0);
    int const high = ::fcntl(file, F_DUPFD, 200);
    ASSERT_GE(high, 200);

    auto started = start_program_detached("/bin/sleep", { "30" });
    ASSERT_TRUE(started) << started.error();
    pid_t const pid = *started;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename(), "sleep")
        << "the answer comes once the program file runs";
    // sleep itself opens the locale files for a moment as it starts; an inherited descriptor never goes away.
    std::set<int> open = open_descriptors_of(pid);
    for (int tries = 0; open != std::set<int> { 0, 1, 2 } && tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        open = open_descriptors_of(pid);
    }
    EXPECT_EQ(open, (std::set<int> { 0, 1, 2 }));

    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    for (int fd : { pipe_ends[0], pipe_ends[1], file, high })
        ::close(fd);
}

TEST(ProgramStart, the_arguments_reach_the_child_and_a_blocked_signal_is_not_passed_on)
{
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &before), 0);
    auto started = start_program_detached("/bin/sh", { "-c", "exit 7", "ignored" });
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(started) << started.error();
    int status = 0;
    ASSERT_EQ(::waitpid(*started, &status, 0), *started);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);

    // SIGTERM ends a child that was started while this thread blocked it.
    sigset_t blocked;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &blocked), 0);
    auto sleeper = start_program_detached("/bin/sleep", { "30" });
    ::pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    ASSERT_TRUE(sleeper);
    ::kill(*sleeper, SIGTERM);
    ASSERT_EQ(::waitpid(*sleeper, &status, 0), *sleeper);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// The program moves its standard error to /dev/null to quiet the web engine; a child asked to write where the
// program's own lines go (the restarted program) reaches the standard error the user started it with, while
// other children (sound players, settings programs) stay as quiet as the program's descriptor 2.
TEST(ProgramStart, a_child_gets_the_standard_error_it_asks_for_after_the_program_quieted_its_own)
{
    struct Case {
        ChildStandardError standard_error;
        std::string on_terminal;
    };
    for (Case const& c :
        { Case { ChildStandardError::Diagnostics, "from the child\n" }, Case { ChildStandardError::AsItIs, "" } }) {
        testing::QuietedStandardError quieted;
        ASSERT_TRUE(quieted.ready());
        auto started = start_program_detached("/bin/sh", { "-c", "echo from the child >&2" }, c.standard_error);
        ASSERT_TRUE(started) << started.error();
        int status = 0;
        ASSERT_EQ(::waitpid(*started, &status, 0), *started);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could write its line";
        EXPECT_EQ(quieted.terminal_text(), c.on_terminal) << int(c.standard_error);
    }
}

TEST(ProgramStart, a_program_that_cannot_run_is_an_error)
{
    for (char const* program : { "/nonexistent/tindrel", "/etc/hostname", "/" }) {
        auto started = start_program_detached(program, {});
        ASSERT_FALSE(started) << program;
        EXPECT_EQ(started.error().rfind(std::string("could not start ") + program + ": ", 0), 0u) << started.error();
    }
}

} // namespace
} // namespace tindrel::framework
