/*
 * Writes whole lines to one shared descriptor under a mutex and starts background threads, ending
 * the process with such a line when a thread cannot be created.
 */
#include "framework/diagnostics.h"

#include "framework/utf8.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tindrel {

namespace {
std::atomic<int> DIAGNOSTIC_OUTPUT { STDERR_FILENO };
std::mutex DIAGNOSTIC_MUTEX;
} // namespace

void set_diagnostic_output(int descriptor) { DIAGNOSTIC_OUTPUT.store(descriptor); }

int diagnostic_output() { return DIAGNOSTIC_OUTPUT.load(); }

void print_error_line(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::lock_guard lock(DIAGNOSTIC_MUTEX);
    // Read once under the lock, so a change of output midway cannot split a line between two
    // descriptors.
    int const descriptor = DIAGNOSTIC_OUTPUT.load();
    size_t written = 0;
    while (written < text.size()) {
        ssize_t const count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        // A closed or full terminal loses the line: there is nowhere else to say so.
        if (count <= 0)
            return;
        written += size_t(count);
    }
}

void print_error_line_quoting(std::string_view pattern, std::initializer_list<std::string_view> quoted)
{
    print_error_line(printable_quoting_line(pattern, quoted));
}

void spawn_detached_thread(std::function<void()> body)
{
    try {
        std::thread(std::move(body)).detach();
    } catch (std::system_error const&) {
        print_error_line("failed to spawn thread");
        // Ends at once, without running static destructors or atexit handlers, which could pull
        // state from under threads that are still running.
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace tindrel
