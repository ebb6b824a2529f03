/*
 * Works out the user's data and config folders from the environment; the lookup takes the
 * variables' values as arguments, so it reads no environment itself.
 */
#include "framework/paths.h"

#include "framework/text.h"

#include <cstdlib>

namespace tindrel::framework {

Result<std::filesystem::path> xdg_base_dir(
    char const* variable_value, char const* home, std::string_view home_relative_fallback)
{
    // With "data" as the variable's value and /home/u as home, the relative value is passed over
    // and the result is /home/u/.local/share.
    if (variable_value && *variable_value && std::filesystem::path(variable_value).is_absolute())
        return std::filesystem::path(variable_value);
    if (!home || !*home || !std::filesystem::path(home).is_absolute())
        return Err(format_text("cannot find the user's {} directory: $HOME is not set", home_relative_fallback));
    return std::filesystem::path(home) / home_relative_fallback;
}

Result<std::filesystem::path> user_data_home()
{
    return xdg_base_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), ".local/share");
}

Result<std::filesystem::path> user_config_home()
{
    return xdg_base_dir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ".config");
}

} // namespace tindrel::framework
