#pragma once

#include <functional>
#include <string_view>

namespace tindrel {

// One line on standard error, written in one piece so lines from different threads never interleave.
// The program has no log file: these lines are its whole diagnostic output.
void print_error_line(std::string_view line);

// Where those lines go: standard error until the program moves everything else off the terminal and keeps
// only its own lines there (see framework/qt/web/web_engine_log.h).
void set_diagnostic_output(int descriptor);

// The descriptor those lines go to: the standard error the program was started with.
int diagnostic_output();

// Starts a detached thread that runs until the process ends; a thread that cannot be started is fatal
// ("failed to spawn thread").
void spawn_detached_thread(std::function<void()> body);

} // namespace tindrel
