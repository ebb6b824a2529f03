#pragma once

#include "framework/result.h"

#include <filesystem>
#include <string_view>

namespace tindrel::framework {

// An XDG base directory: the variable's value when it is an absolute path (relative values are
// ignored, as the XDG rules say), else $HOME joined with `home_relative_fallback`.
Result<std::filesystem::path> xdg_base_dir(
    char const* variable_value, char const* home, std::string_view home_relative_fallback);

// $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME (default ~/.config) of this process.
Result<std::filesystem::path> user_data_home();
Result<std::filesystem::path> user_config_home();

} // namespace tindrel::framework
