#pragma once

#include <functional>
#include <string_view>

namespace tindrel {

// One line on standard error, written in one piece so lines from different threads never interleave.
// The program has no log file: these lines are its whole diagnostic output.
void print_error_line(std::string_view line);

// Starts a detached thread that runs until the process ends; a thread that cannot be started is fatal
// ("failed to spawn thread").
void spawn_detached_thread(std::function<void()> body);

} // namespace tindrel
