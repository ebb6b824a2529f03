#pragma once

#include <functional>
#include <initializer_list>
#include <string_view>

namespace tindrel {

// One line on standard error, written in one piece so lines from different threads never interleave.
// The program has no log file: these lines are its whole diagnostic output.
void print_error_line(std::string_view line);

// A line whose "{}" quote texts from elsewhere (a peer on the bus, a stored file's content, a file's name): printed
// cleaned and cut as a whole (see printable_quoting_line), the pattern's own words as they are.
void print_error_line_quoting(std::string_view pattern, std::initializer_list<std::string_view> quoted);

// Where those lines go: standard error until the program moves everything else off the terminal and keeps
// only its own lines there (see framework/qt/web/web_engine_log.h).
void set_diagnostic_output(int descriptor);

// The descriptor those lines go to: the standard error the program was started with.
int diagnostic_output();

// Starts a detached thread that runs until the process ends; a thread that cannot be started is fatal
// ("failed to spawn thread").
void spawn_detached_thread(std::function<void()> body);

} // namespace tindrel
