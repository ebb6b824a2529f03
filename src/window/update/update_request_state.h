#pragma once

// The update requests carried from the settings page to the update window.
// Plain shared state behind a guard; no window or framework service.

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
