#pragma once

// What the program's own command line asks for, read before anything starts: --version and --help answer at
// once; anything the program does not know ends it with the usage.

#include <span>
#include <string>
#include <string_view>

namespace tindrel::app {

enum class CommandLineAction {
    Run,
    PrintVersion,
    PrintHelp,
    Refuse,
};

struct CommandLine {
    CommandLineAction action { CommandLineAction::Run };
    // For Refuse: what was wrong, for the line above the usage.
    std::string problem;
};

// `arguments` without the program's name. Qt's own options (-platform xcb, -display :1, -style=fusion, ...) are
// left to Qt, and everything after --webEngineArgs to the web engine.
CommandLine read_command_line(std::span<char const* const> arguments);

// "Tindrel 0.3.3"
std::string version_line();
// The usage and the options, as --help prints them and a refused command line ends with.
std::string usage_text();

} // namespace tindrel::app
