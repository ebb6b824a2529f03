/*
 * Checks which lines still reach standard error after the web engine's output is quieted. For each
 * setting of the log variable, a forked child writes one line of every kind into a pipe, and the
 * parent reads it to the end and searches the text. A second test checks on its own which logging
 * categories count as the engine's.
 */
#include "framework/qt/web/web_engine_log.h"

#include "framework/diagnostics.h"

#include <QLoggingCategory>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tindrel::framework {
namespace {

Q_LOGGING_CATEGORY(ENGINE_CONTEXT, "qt.webenginecontext")
Q_LOGGING_CATEGORY(PAGE_CONSOLE, "js")

// Runs a fresh process whose standard error is a pipe, as a terminal would be, lets it quiet the engine and
// then write every kind of line, and answers what reached the "terminal".
std::string terminal_output_of_child(char const* log_variable)
{
    int pipe_ends[2];
    // The returned text lacks the line every case expects, so a failed pipe fails the test.
    if (::pipe(pipe_ends) != 0)
        return "pipe failed";
    // Forking keeps the redirected descriptor and the changed environment out of the test process,
    // so no case affects the next.
    pid_t const child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], STDERR_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        if (log_variable)
            ::setenv(WEB_ENGINE_LOG_VARIABLE, log_variable, 1);
        else
            ::unsetenv(WEB_ENGINE_LOG_VARIABLE);
        quiet_web_engine_output();
        std::fputs("driver noise\n", stderr);
        std::fflush(stderr);
        // The shell inherits descriptor 2 and writes to it directly, so this line shows whether
        // the descriptor itself was redirected, not just this process's stdio or Qt's message
        // handler.
        [[maybe_unused]] int const helper = std::system("echo helper process noise >&2");
        qCWarning(ENGINE_CONTEXT, "engine report");
        qCWarning(PAGE_CONSOLE, "page console line");
        qWarning("toolkit warning");
        qWarning("toolkit warning quoting a peer: \x1b]0;peer\x07\r\xE2\x80\xAEok");
        qInfo("engine information");
        print_error_line("tindrel line");
        // _exit does not flush stdio buffers, so anything still buffered would be lost without
        // this.
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string output;
    char buffer[512];
    ssize_t count = 0;
    // The read returns 0 only once every write end is closed, hence the parent closing its own
    // first. Reading before waitpid keeps a child that fills the pipe from blocking forever.
    while ((count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(count));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return output;
}

TEST(WebEngineLog, engine_and_driver_output_leave_the_terminal_unless_asked_for)
{
    struct Case {
        char const* variable;
        bool engine_shown;
    };
    // Null removes the variable while "" sets it to an empty value; both must keep the engine
    // quiet, as must "0".
    Case const cases[] = { { nullptr, false }, { "", false }, { "0", false }, { "1", true } };
    for (auto const& test : cases) {
        std::string const output = terminal_output_of_child(test.variable);
        std::string const name = test.variable ? std::string("TINDREL_WEB_ENGINE_LOG=") + test.variable : "unset";
        // Tindrel's own lines and the toolkit's warnings always stay.
        EXPECT_NE(output.find("tindrel line\n"), std::string::npos) << name << ": " << output;
        EXPECT_NE(output.find("toolkit warning"), std::string::npos) << name << ": " << output;
        for (char const* engine :
            { "driver noise", "helper process noise", "engine report", "page console line", "engine information" })
            EXPECT_EQ(output.find(engine) != std::string::npos, test.engine_shown) << name << ": " << engine;
        // Qt's warnings quote what peers on the bus and the display send: printed as one cleaned line.
        if (!test.engine_shown) {
            EXPECT_NE(output.find("toolkit warning quoting a peer: ?]0;peer???ok\n"), std::string::npos)
                << name << ": " << output;
            EXPECT_EQ(output.find('\x1b'), std::string::npos) << name;
        }
    }
}

TEST(WebEngineLog, engine_categories_are_the_engine_report_and_the_page_console)
{
    EXPECT_TRUE(is_web_engine_category("qt.webenginecontext"));
    EXPECT_TRUE(is_web_engine_category("qt.webengine.compositor"));
    EXPECT_TRUE(is_web_engine_category("js"));
    EXPECT_FALSE(is_web_engine_category("default"));
    EXPECT_FALSE(is_web_engine_category("qt.qpa.xcb"));
    // Starts with "js" but is another category, so that name must match whole.
    EXPECT_FALSE(is_web_engine_category("json"));
}

} // namespace
} // namespace tindrel::framework
