#pragma once

// The pet sprite atlas compiled into the program and its rasteriser: pure functions any thread may call.
// Uses only the framework's frame and result types, the species of the settings record and the pet behaviours.

#include "framework/result.h"
#include "framework/rgba_frame.h"
#include "window/pet/pet_behavior.h"
#include "window/settings/app_settings.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tindrel::window::canonical_pet {

// The embedded sprite atlas: the page painter's frames written down as coloured rectangles on a
// 96 x 96 canvas (src/window/canonical_pet/canonical_pet_atlas.json, exported by `npm run export-atlas`).

inline constexpr uint32_t CANONICAL_PET_SOURCE_SIZE = 96;

struct CanonicalAnimation {
    double frame_duration_ms { 0 };
    uint64_t frame_count { 0 };
};

struct CanonicalRectangle {
    uint32_t x { 0 };
    uint32_t y { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
    std::array<uint8_t, 4> rgba {}; // straight alpha
};

struct CanonicalFrame {
    std::string species;
    std::string behavior;
    uint64_t frame_index { 0 };
    std::vector<CanonicalRectangle> rectangles;
};

struct CanonicalPetAtlas {
    uint32_t source_size { 0 };
    std::unordered_map<std::string, CanonicalAnimation> animations;
    std::vector<CanonicalFrame> frames;
};

// The atlas's names of species and behaviours, in enumeration order.
std::string_view canonical_species_name(settings::PetSpecies species);
std::string_view canonical_behavior_name(pet::PetBehavior behavior);

// The embedded document as compiled into the program.
std::string_view canonical_pet_atlas_document();

// Parses and checks an atlas document; the error names what was wrong and where.
Result<CanonicalPetAtlas> parse_canonical_pet_atlas(std::string_view document);

// The embedded atlas, parsed on first use (one caller parses, the others wait). A fault of the
// embedded data stops the program.
CanonicalPetAtlas const& canonical_pet_atlas();

// The frame of that species and behaviour for the counter (reduced modulo the frame count),
// rasterised to 96 x 96. A missing animation or frame stops the program.
RgbaFrame canonical_pet_frame(settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter);

// The same drawn straight at size x size: what nearest-neighbour scaling makes of the 96 x 96 frame, pixel for
// pixel, without drawing that one (the menu-bar pet draws a small frame on every step).
RgbaFrame canonical_pet_frame(settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter, uint32_t size);

// The 96 x 96 frame shared, not copied: the frames drawn last are kept (at most a whole animation's, about 36 KiB
// each), so a pet cycling through its frames does not draw each one again on every step.
std::shared_ptr<RgbaFrame const> shared_canonical_pet_frame(
    settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter);

// Both against any atlas, answering the fault instead of stopping.
Result<RgbaFrame> rasterize_canonical_pet_frame(
    CanonicalPetAtlas const& atlas, settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter);
Result<RgbaFrame> rasterize_canonical_pet_frame(CanonicalPetAtlas const& atlas, settings::PetSpecies species,
    pet::PetBehavior behavior, uint64_t counter, uint32_t size);

// How long one frame of the behaviour stays on screen at the petSpeed setting.
std::chrono::nanoseconds canonical_pet_frame_duration(pet::PetBehavior behavior, uint32_t pet_speed);
std::chrono::nanoseconds canonical_pet_frame_duration(CanonicalAnimation const& animation, uint32_t pet_speed);

// The animation of that behaviour name in the embedded atlas; a missing name stops the program.
CanonicalAnimation canonical_animation(std::string_view behavior_name);

} // namespace tindrel::window::canonical_pet
