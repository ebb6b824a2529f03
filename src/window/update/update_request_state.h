#pragma once

#include "framework/guarded.h"

#include <cstdint>
#include <optional>

namespace tindrel::window::update {

enum class UpdateCheckMode : uint8_t {
    Automatic = 0,
    Manual = 1,
};

// The pending update-check request, handed from the settings window to the update window.
class UpdateRequestState final {
public:
    Guarded<std::optional<UpdateCheckMode>> pending;
};

} // namespace tindrel::window::update
