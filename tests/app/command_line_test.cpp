/*
 * Checks which action the program's arguments lead to and which problem text comes with a refusal.
 * A single table feeds argument lists to read_command_line and compares both fields of the answer;
 * a second test looks at the version line and the usage text. The options of Qt have to pass
 * through unharmed while unknown ones are refused.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace tindrel::app {
namespace {

// The list starts at the first real argument, without the program's name: an empty list means a
// plain start.
CommandLine read(std::vector<char const*> arguments) { return read_command_line(arguments); }

TEST(CommandLine, version_and_help_answer_and_everything_unknown_is_refused)
{
    struct Case {
        std::vector<char const*> arguments;
        CommandLineAction action;
        std::string problem;
    };
    // The problem is empty for every action but Refuse. Whether an option takes a value decides
    // how the next word is read: in "-title --version" the second word is the title, so the
    // program runs, while -cmap takes none, so "-cmap --version" prints the version and "-cmap=1"
    // is refused.
    Case const cases[] = {
        { {}, CommandLineAction::Run, "" },
        { { "--version" }, CommandLineAction::PrintVersion, "" },
        { { "--help" }, CommandLineAction::PrintHelp, "" },
        { { "-h" }, CommandLineAction::PrintHelp, "" },
        // Qt's options pass, with their values, in every spelling Qt takes.
        { { "-platform", "xcb", "--display", ":1", "-style=fusion", "-reverse" }, CommandLineAction::Run, "" },
        { { "-platform", "xcb", "--version" }, CommandLineAction::PrintVersion, "" },
        // The X11 platform's options: a value that looks like an option is still the value.
        { { "-name", "focus", "-title", "--version", "-visual", "TrueColor", "-ncols", "16", "-im", "ibus" },
            CommandLineAction::Run, "" },
        { { "--name=focus", "-title=Tindrel", "-visual=TrueColor", "--ncols=16", "-im=fcitx", "-cmap" },
            CommandLineAction::Run, "" },
        { { "-cmap", "--version" }, CommandLineAction::PrintVersion, "" },
        { { "-cmap=1" }, CommandLineAction::Refuse, "unknown option '-cmap=1'" },
        { { "-platform", "xcb", "-name" }, CommandLineAction::Refuse, "option '-name' needs a value" },
        // After --webEngineArgs everything belongs to the web engine.
        { { "--webEngineArgs", "--disable-gpu", "--version" }, CommandLineAction::Run, "" },
        { { "--verbose" }, CommandLineAction::Refuse, "unknown option '--verbose'" },
        { { "-v" }, CommandLineAction::Refuse, "unknown option '-v'" },
        { { "--version=1" }, CommandLineAction::Refuse, "unknown option '--version=1'" },
        { { "-reverse=1" }, CommandLineAction::Refuse, "unknown option '-reverse=1'" },
        { { "-" }, CommandLineAction::Refuse, "unexpected argument '-'" },
        { { "notes.txt" }, CommandLineAction::Refuse, "unexpected argument 'notes.txt'" },
        { { "-platform" }, CommandLineAction::Refuse, "option '-platform' needs a value" },
        // The first problem is told, even when --help comes later.
        { { "--bogus", "--help" }, CommandLineAction::Refuse, "unknown option '--bogus'" },
    };
    for (Case const& c : cases) {
        CommandLine const line = read(c.arguments);
        // Calling front() on an empty vector is undefined, so the case without arguments gets its
        // own label. Cases with the same first argument share a label in failure messages.
        std::string const what = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.problem, c.problem) << what;
    }
}

TEST(CommandLine, the_usage_names_both_options)
{
    // The version is spelled out here, so raising it means changing this line too.
    EXPECT_EQ(version_line(), "Tindrel 0.3.3");
    EXPECT_NE(usage_text().find("--version"), std::string::npos);
    EXPECT_NE(usage_text().find("--help"), std::string::npos);
}

} // namespace
} // namespace tindrel::app
