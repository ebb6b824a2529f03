#pragma once

// Nearest-neighbour scaling of a pet frame: the reference the pet's frames drawn straight at a size are held to.

#include "framework/rgba_frame.h"

#include <cstdint>
#include <cstring>

namespace tindrel::testing {

// size x size; size 0 gives an empty 0 x 0 frame.
inline RgbaFrame scale_canonical_pet_frame(RgbaFrame const& frame, uint32_t size)
{
    RgbaFrame scaled { size, size, std::vector<uint8_t>(size_t(size) * size * 4, 0) };
    // A frame without pixels has nothing to sample: the result stays transparent.
    if (frame.width == 0 || frame.height == 0 || frame.rgba.size() < size_t(frame.width) * frame.height * 4)
        return scaled;
    for (uint32_t row = 0; row < size; ++row) {
        auto const source_row = static_cast<size_t>(uint64_t(row) * frame.height / size);
        for (uint32_t column = 0; column < size; ++column) {
            auto const source_column = static_cast<size_t>(uint64_t(column) * frame.width / size);
            std::memcpy(scaled.rgba.data() + (size_t(row) * size + column) * 4,
                frame.rgba.data() + (source_row * frame.width + source_column) * 4, 4);
        }
    }
    return scaled;
}

} // namespace tindrel::testing
