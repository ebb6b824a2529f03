/*
 * Reads the arguments once from left to right and settles on run, print or refuse. The first
 * argument that decides ends the pass, so an earlier bad option wins over a later --version, and
 * the other way round. Options that belong to Qt are stepped over and not stored; the two text
 * functions build the version line and the usage.
 */
#include "app/command_line.h"

#include "context/identity.h"

#include <algorithm>
#include <array>

namespace tindrel::app {

namespace {

// QGuiApplication's and QApplication's own options and those of Qt's X11 platform, with or without a second dash.
constexpr std::array<std::string_view, 17> QT_OPTIONS_WITH_VALUE { "platform", "platformpluginpath", "platformtheme",
    "plugin", "display", "style", "stylesheet", "qwindowgeometry", "qwindowtitle", "qwindowicon", "session",
    "qwindowcolor", "name", "title", "visual", "ncols", "im" };
constexpr std::array<std::string_view, 6> QT_FLAGS { "reverse", "nograb", "dograb", "sync", "widgetcount", "cmap" };

constexpr std::string_view WEB_ENGINE_ARGUMENTS = "--webEngineArgs";

bool contains(auto const& names, std::string_view name) { return std::ranges::find(names, name) != names.end(); }

} // namespace

CommandLine read_command_line(std::span<char const* const> arguments)
{
    for (size_t index = 0; index < arguments.size(); ++index) {
        // A null entry is read as empty text and so refused below as unexpected argument ''.
        std::string_view const argument = arguments[index] ? arguments[index] : "";
        if (argument == "--version")
            return { CommandLineAction::PrintVersion, {} };
        if (argument == "--help" || argument == "-h")
            return { CommandLineAction::PrintHelp, {} };
        if (argument == WEB_ENGINE_ARGUMENTS)
            break;
        // A lone "-" is refused here too; "--" passes, leaves an empty name and ends as an unknown
        // option.
        if (argument.size() < 2 || argument[0] != '-')
            return { CommandLineAction::Refuse, "unexpected argument '" + std::string(argument) + "'" };

        // Both -style=fusion and --style=fusion give the name "style" with has_value true. Without
        // '=' the search returns npos, and the whole rest is the name.
        std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
        bool const has_value = name.find('=') != std::string_view::npos;
        name = name.substr(0, name.find('='));
        // A flag takes no value: -sync passes, while -sync=1 matches neither list and is refused.
        if (contains(QT_FLAGS, name) && !has_value)
            continue;
        if (contains(QT_OPTIONS_WITH_VALUE, name)) {
            if (has_value)
                continue;
            if (index + 1 >= arguments.size())
                return { CommandLineAction::Refuse, "option '" + std::string(argument) + "' needs a value" };
            // The value is skipped unread, whatever it looks like: in "-platform --version" the
            // second word is the platform's value and the program runs.
            ++index;
            continue;
        }
        return { CommandLineAction::Refuse, "unknown option '" + std::string(argument) + "'" };
    }
    return {};
}

std::string version_line() { return std::string(context::PRODUCT_NAME) + " " + std::string(context::VERSION_TEXT); }

std::string usage_text()
{
    return "Usage: tindrel [--version | --help]\n"
           "\n"
           "A focus timer in the system tray with a pixel-art pet. Started while it already runs, it shows the\n"
           "running one's popover and ends.\n"
           "\n"
           "Options:\n"
           "  --version    print the version and exit\n"
           "  -h, --help   print this help and exit\n"
           "\n"
           "Qt's own options (such as -platform xcb or -display :1) are passed to Qt, and the arguments after\n"
           "--webEngineArgs to the web engine.\n";
}

} // namespace tindrel::app
