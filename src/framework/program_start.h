#pragma once

#include "framework/result.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tindrel::framework {

// Starts `program` with `arguments` and this process's environment, sharing only standard input, output and
// error with it: every other descriptor of this process (the web engine's sockets to its helper processes, the
// debugging port, the database) stays behind, so what this process started ends with it. The child starts
// with no signal blocked. Answers its process id once the program file runs, or why it could not start.
Result<pid_t> start_program_detached(std::filesystem::path const& program, std::vector<std::string> const& arguments);

} // namespace tindrel::framework
