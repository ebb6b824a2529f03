#include "framework/autostart.h"

#include "context/identity.h"
#include "framework/file_writes.h"
#include "framework/paths.h"
#include "framework/text.h"
#include "framework/utf8.h"

#include <system_error>
#include <unistd.h>

namespace tindrel::framework {

namespace {

// The Exec key takes the path as one quoted argument: inside the quotes ", `, $ and \ get a backslash,
// and the key's string escaping doubles every backslash once more (so \ becomes four of them); % starts
// a field code, so it is doubled.
Result<std::string> exec_argument(std::string const& path)
{
    // A desktop entry is UTF-8 text: the desktop ignores an entry holding other bytes. The path
    // itself stays out of the text, which must be UTF-8 as well.
    if (!is_valid_utf8(path))
        return Err("cannot start the program at login: its path is not valid UTF-8");
    std::string quoted = "\"";
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return Err(format_text("cannot start {} at login: its path holds a control character", path));
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += "\\\\";
        if (c == '\\')
            quoted += "\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// TryExec takes the path bare, as a plain string: only a backslash is escaped, doubled. The path has passed
// exec_argument's checks first.
std::string try_exec_value(std::string const& path)
{
    std::string value;
    for (char c : path) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

} // namespace

Result<Autostart> Autostart::for_current_user()
{
    auto config = user_config_home();
    if (!config)
        return Err(config.error());
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return Err(format_text("cannot find the program's own executable: {}", error.message()));
    return Autostart(*config / "autostart", executable);
}

Result<bool> Autostart::is_enabled() const
{
    std::error_code error;
    bool const exists = std::filesystem::exists(m_entry, error);
    if (error)
        return Err(format_text("cannot read {}: {}", m_entry.string(), error.message()));
    return exists;
}

Result<std::string> Autostart::desktop_entry() const
{
    auto exec = exec_argument(m_executable.string());
    if (!exec)
        return Err(exec.error());
    // TryExec names the same program: once it is removed, the desktop skips the entry instead of failing
    // to start it at every login.
    return format_text("[Desktop Entry]\nType=Application\nName={}\nComment={}\nTryExec={}\nExec={}\n"
                       "Terminal=false\nX-GNOME-Autostart-enabled=true\n",
        context::PRODUCT_NAME, context::PACKAGE_DESCRIPTION, try_exec_value(m_executable.string()), *exec);
}

Result<void> Autostart::enable() const
{
    auto text = desktop_entry();
    if (!text)
        return Err(text.error());
    std::error_code error;
    std::filesystem::create_directories(m_entry.parent_path(), error);
    if (error)
        return Err(format_text("cannot create {}: {}", m_entry.parent_path().string(), error.message()));

    // Written beside the entry and renamed over it, so a half-written entry is never picked up; what a killed
    // write left there goes first.
    remove_stale_temporaries(m_entry);
    if (auto written = replace_file(m_entry, *text, 0666); !written)
        return Err(format_text("cannot write {}", written.error()));
    return {};
}

Result<void> Autostart::disable() const
{
    std::error_code error;
    std::filesystem::remove(m_entry, error);
    if (error)
        return Err(format_text("cannot remove {}: {}", m_entry.string(), error.message()));
    return {};
}

} // namespace tindrel::framework
