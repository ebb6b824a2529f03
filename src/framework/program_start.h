#pragma once

#include "framework/result.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tindrel::framework {

// The standard error a child gets.
enum class ChildStandardError : uint8_t {
    // Descriptor 2 as it is: /dev/null once the web engine's output was taken off the terminal.
    AsItIs,
    // Where this program's own diagnostic lines go: the standard error the user started it with.
    Diagnostics,
};

struct ProgramStartOptions {
    // A program name without a slash is looked up on PATH, as a shell does.
    bool search_path = false;
    // The program leads a process group of its own, so that it can be ended together with what it starts.
    bool own_process_group = false;
    ChildStandardError standard_error = ChildStandardError::AsItIs;
};

// Starts `program` with `arguments` and this process's environment, sharing only standard input, output and error
// with it, every signal at its default and none blocked. Answers its process id once the program file runs, or the
// errno value that says why it could not start.
std::expected<pid_t, int> start_program(
    std::string const& program, std::vector<std::string> const& arguments, ProgramStartOptions options = {});

// Starts `program` with `arguments` and this process's environment, sharing only standard input, output and
// error with it: every other descriptor of this process (the web engine's sockets to its helper processes, the
// debugging port, the database) stays behind, so what this process started ends with it. The child starts
// with no signal blocked. Answers its process id once the program file runs, or why it could not start.
Result<pid_t> start_program_detached(std::filesystem::path const& program, std::vector<std::string> const& arguments,
    ChildStandardError standard_error = ChildStandardError::AsItIs);

} // namespace tindrel::framework
