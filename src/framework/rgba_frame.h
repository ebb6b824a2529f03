#pragma once

#include <cstdint>
#include <vector>

namespace tindrel {

// A rendered bitmap: rows of 8-bit RGBA from the top, width * height * 4 bytes.
struct RgbaFrame {
    uint32_t width { 0 };
    uint32_t height { 0 };
    std::vector<uint8_t> rgba;

    bool operator==(RgbaFrame const&) const = default;
};

} // namespace tindrel
