#pragma once

#include "framework/diagnostics.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace tindrel::testing {

// Stands in for a user's terminal that the program then quiets, as it does for the web engine: standard error
// becomes the write end of a pipe ("the terminal"), then moves to /dev/null while the diagnostic lines go on
// through a copy of the pipe. Everything is put back when it goes.
class QuietedStandardError final {
public:
    QuietedStandardError()
    {
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (m_saved < 0 || ::pipe2(m_terminal, O_CLOEXEC) != 0 || ::dup2(m_terminal[1], STDERR_FILENO) < 0)
            return;
        ::close(m_terminal[1]);
        m_terminal[1] = -1;
        m_copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        int const null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_copy < 0 || null < 0 || ::dup2(null, STDERR_FILENO) < 0)
            return;
        ::close(null);
        set_diagnostic_output(m_copy);
        m_ready = true;
    }

    QuietedStandardError(QuietedStandardError const&) = delete;
    QuietedStandardError& operator=(QuietedStandardError const&) = delete;

    ~QuietedStandardError()
    {
        set_diagnostic_output(STDERR_FILENO);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
        for (int descriptor : { m_terminal[0], m_terminal[1], m_copy }) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    }

    bool ready() const { return m_ready; }

    // What reached "the terminal" so far: the write ends this process holds are closed first, so call it once
    // every child that writes there has ended.
    std::string terminal_text()
    {
        set_diagnostic_output(STDERR_FILENO);
        if (m_copy >= 0)
            ::close(std::exchange(m_copy, -1));
        std::string text;
        char buffer[4096];
        for (;;) {
            ssize_t const count = ::read(m_terminal[0], buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return text;
            text.append(buffer, size_t(count));
        }
    }

private:
    int m_saved { -1 };
    int m_terminal[2] { -1, -1 };
    int m_copy { -1 };
    bool m_ready { false };
};

} // namespace tindrel::testing
