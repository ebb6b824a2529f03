#pragma once

// Small file and process helpers the tests share.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tindrel::testing {

// The whole file as bytes; empty when it cannot be read.
inline std::string file_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The id of a process that has ended and been reaped, so that no process of it runs.
inline pid_t ended_process_id()
{
    pid_t const child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace tindrel::testing
