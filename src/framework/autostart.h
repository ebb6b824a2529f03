#pragma once

#include "framework/result.h"

#include <filesystem>
#include <string>

namespace tindrel::framework {

// Launch at login as an XDG autostart entry: the entry's presence is the setting.
class Autostart final {
public:
    // The entry `tindrel.desktop` in `autostart_dir`, starting `executable`.
    Autostart(std::filesystem::path autostart_dir, std::filesystem::path executable)
        : m_entry(std::move(autostart_dir) / "tindrel.desktop")
        , m_executable(std::move(executable))
    {
    }

    // The user's entry ($XDG_CONFIG_HOME/autostart) for the running executable.
    static Result<Autostart> for_current_user();

    std::filesystem::path const& entry_path() const { return m_entry; }

    Result<bool> is_enabled() const;
    Result<void> enable() const;
    Result<void> disable() const;

    // The entry's text; fails for an executable path that no Exec line can carry.
    Result<std::string> desktop_entry() const;

private:
    std::filesystem::path m_entry;
    std::filesystem::path m_executable;
};

} // namespace tindrel::framework
