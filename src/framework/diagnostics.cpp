#include "framework/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace tindrel {

void print_error_line(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void spawn_detached_thread(std::function<void()> body)
{
    try {
        std::thread(std::move(body)).detach();
    } catch (std::system_error const&) {
        print_error_line("failed to spawn thread");
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace tindrel
