#pragma once

#include "framework/rgba_frame.h"
#include "window/settings/app_settings.h"

#include <cstdint>

namespace tindrel::window::desktop_lawn {

// Pure images and geometry of the lawn strip along a screen edge (screen points, y upwards).

inline constexpr double LAWN_STRIP_THICKNESS = 16;
inline constexpr double LAWN_PET_PANEL_SIZE = 120;

// The strip texture, max(width, 1) x max(height, 1): ground cells on the outer 8 pixels, tufts of
// grass on the inner 8.
RgbaFrame render_lawn_frame(uint32_t width, uint32_t height, settings::LawnPosition position);

struct LawnRect {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };

    bool operator==(LawnRect const&) const = default;
};

struct LawnLayout {
    LawnRect strip;
    LawnRect pet; // always 120 x 120; x, y the bottom-left corner

    bool operator==(LawnLayout const&) const = default;
};

// The strip along the area's edge and the pet panel moved along it by the phase's progress (0 to 1).
LawnLayout lawn_layout_for_pet(
    double x, double y, double width, double height, settings::LawnPosition position, double progress);

struct LawnPetOffset {
    double dx { 0 }; // to the right
    double dy { 0 }; // upward

    bool operator==(LawnPetOffset const&) const = default;
};

// Where the pet image sits inside its panel so that the visible pet touches the lawn side and
// travels from one panel edge to the other with the progress.
LawnPetOffset lawn_pet_image_offset(RgbaFrame const& pet_image, settings::LawnPosition position, double progress);

} // namespace tindrel::window::desktop_lawn
