#include "framework/updater/install_location.h"

#include <unistd.h>

namespace tindrel::framework {

bool program_can_replace_itself(std::filesystem::path const& program)
{
    std::filesystem::path const normal = program.lexically_normal();
    if (!normal.is_absolute() || !normal.has_filename())
        return false;
    auto part = normal.begin();
    ++part; // the root
    if (part != normal.end() && *part == "usr")
        return false;
    // access() asks for the real user, who runs the program; a read-only mount refuses root too.
    return ::access(normal.parent_path().c_str(), W_OK | X_OK) == 0;
}

} // namespace tindrel::framework
