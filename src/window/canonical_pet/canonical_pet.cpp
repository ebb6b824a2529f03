/*
 * Reads the JSON atlas compiled into the program, checks its shape and paints its frames as RGBA
 * canvases. Parsing goes from the raw text through the field readers into plain structs; they
 * throw on a wrong shape, and the public parser turns that into an error result. A drawing request
 * maps species and behavior to their atlas names, wraps the counter to a frame index and fills the
 * matching frame's rectangles at the wanted size. The embedded atlas is parsed once, on first use,
 * and then shared read-only, while a small locked list keeps recently drawn frames.
 */
#include "window/canonical_pet/canonical_pet.h"

#include "framework/diagnostics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace tindrel::window::canonical_pet {

namespace generated {
// Compiled in from canonical_pet_atlas.json at build time (cmake/parts/pet_atlas.cmake).
extern char const CANONICAL_PET_ATLAS_JSON[];
// The length travels with the array, so the document is read by size and needs no terminating
// zero.
extern std::size_t const CANONICAL_PET_ATLAS_JSON_SIZE;
} // namespace generated

namespace {

using nlohmann::json;

// Indexed by the number of the enumeration value, so the order must follow the enumeration. The
// spelling must equal the `species` text in the atlas, because find_frame compares the two
// exactly.
constexpr std::array<std::string_view, 6> SPECIES_NAMES { "fox", "kitten", "rabbit", "tomato", "pupply", "pig" };
// Same rule as for the species: position is the enumeration number. These names are also the keys
// looked up in the atlas's `animations` map.
constexpr std::array<std::string_view, 5> BEHAVIOR_NAMES { "idle", "walk", "sleep", "eat", "happy" };

// Faults of the embedded atlas are faults of the program itself: nothing can be drawn without it.
[[noreturn]] void stop_program(std::string const& message)
{
    print_error_line(message);
    // abort runs no destructors and no exit handlers, so the message has to be printed before it.
    std::abort();
}

// Thrown from any depth of the parse, which spares the nested readers from passing results upward.
// parse_canonical_pet_atlas catches it, and it must not be thrown outside that call.
struct ShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Builds texts such as "missing field `x` in struct CanonicalRectangle at
// frames[3].rectangles[0]", so a bad entry can be found in a long atlas.
[[noreturn]] void shape_error(std::string const& what, std::string_view record, std::string const& where)
{
    throw ShapeError(what + " in struct " + std::string(record) + " at " + where);
}

// The reference points into the parsed document and is valid only while that document lives. Keys
// that no reader asks for are ignored.
json const& field(json const& object, char const* key, std::string_view record, std::string const& where)
{
    // Looking up a key in a non-object finds nothing, so without this test a wrong type would be
    // reported as a missing field.
    if (!object.is_object())
        shape_error("invalid type: expected a map", record, where);
    auto found = object.find(key);
    if (found == object.end())
        shape_error(std::string("missing field `") + key + "`", record, where);
    return *found;
}

// `max` is inclusive. The callers pass the limit of the type they store into.
uint64_t unsigned_field(
    json const& object, char const* key, uint64_t max, std::string_view record, std::string const& where)
{
    json const& value = field(object, key, record, where);
    // The JSON library marks only non-negative integer literals as unsigned, so -1 and 25.0 are
    // both refused. The type is tested before get, which would otherwise convert such a value
    // silently.
    if (!value.is_number_unsigned() || value.get<uint64_t>() > max)
        shape_error(std::string("invalid value for `") + key + "`: expected an unsigned integer up to "
                + std::to_string(max) + ", found " + value.dump(),
            record, where);
    return value.get<uint64_t>();
}

uint32_t u32_field(json const& object, char const* key, std::string_view record, std::string const& where)
{
    // The cast loses nothing, because the limit passed here is the largest uint32_t.
    return static_cast<uint32_t>(unsigned_field(object, key, std::numeric_limits<uint32_t>::max(), record, where));
}

std::string text_field(json const& object, char const* key, std::string_view record, std::string const& where)
{
    json const& value = field(object, key, record, where);
    if (!value.is_string())
        shape_error(
            std::string("invalid type for `") + key + "`: expected a string, found " + value.dump(), record, where);
    return value.get<std::string>();
}

json const& array_field(json const& object, char const* key, std::string_view record, std::string const& where)
{
    json const& value = field(object, key, record, where);
    if (!value.is_array())
        shape_error(std::string("invalid type for `") + key + "`: expected a sequence", record, where);
    return value;
}

// Checks only the types and ranges of the numbers. Whether the rectangle fits the source canvas is
// tested when it is painted.
CanonicalRectangle parse_rectangle(json const& value, std::string const& where)
{
    constexpr std::string_view record = "CanonicalRectangle";
    CanonicalRectangle rectangle;
    rectangle.x = u32_field(value, "x", record, where);
    rectangle.y = u32_field(value, "y", record, where);
    rectangle.width = u32_field(value, "width", record, where);
    rectangle.height = u32_field(value, "height", record, where);
    json const& rgba = array_field(value, "rgba", record, where);
    // The loop below indexes four entries and the painter copies four bytes, so a shorter or
    // longer list is refused here.
    if (rgba.size() != 4)
        shape_error("invalid length " + std::to_string(rgba.size()) + " of `rgba`: expected 4 values", record, where);
    for (size_t i = 0; i < 4; ++i) {
        // The range test must come before the narrowing: 256 cast to a byte would become 0.
        if (!rgba[i].is_number_unsigned() || rgba[i].get<uint64_t>() > 255)
            shape_error(
                "invalid value in `rgba`: expected an integer from 0 to 255, found " + rgba[i].dump(), record, where);
        rectangle.rgba[i] = static_cast<uint8_t>(rgba[i].get<uint64_t>());
    }
    return rectangle;
}

// A frame is not matched against the animations here. A frame that an animation counts but the
// atlas lacks shows up only when find_frame looks for it.
CanonicalFrame parse_frame(json const& value, std::string const& where)
{
    constexpr std::string_view record = "CanonicalFrame";
    CanonicalFrame frame;
    frame.species = text_field(value, "species", record, where);
    frame.behavior = text_field(value, "behavior", record, where);
    frame.frame_index = unsigned_field(value, "frameIndex", std::numeric_limits<uint64_t>::max(), record, where);
    json const& rectangles = array_field(value, "rectangles", record, where);
    frame.rectangles.reserve(rectangles.size());
    for (size_t i = 0; i < rectangles.size(); ++i)
        frame.rectangles.push_back(parse_rectangle(rectangles[i], where + ".rectangles[" + std::to_string(i) + "]"));
    return frame;
}

CanonicalAnimation parse_animation(json const& value, std::string const& where)
{
    constexpr std::string_view record = "CanonicalAnimation";
    CanonicalAnimation animation;
    json const& duration = field(value, "frameDurationMs", record, where);
    // Whole numbers and fractions are both accepted; the value is kept as a double.
    if (!duration.is_number())
        shape_error("invalid type for `frameDurationMs`: expected a number, found " + duration.dump(), record, where);
    animation.frame_duration_ms = duration.get<double>();
    // A duration of 0 or less would make the workers spin; a frame count of 0 leaves nothing to show.
    if (!(animation.frame_duration_ms > 0) || !std::isfinite(animation.frame_duration_ms))
        shape_error("invalid value for `frameDurationMs`: expected a positive number", record, where);
    animation.frame_count = unsigned_field(value, "frameCount", std::numeric_limits<uint64_t>::max(), record, where);
    // find_frame divides by this count to wrap the counter.
    if (animation.frame_count == 0)
        shape_error("invalid value for `frameCount`: expected at least 1", record, where);
    return animation;
}

CanonicalPetAtlas parse_document(json const& document)
{
    constexpr std::string_view record = "CanonicalPetAtlas";
    CanonicalPetAtlas atlas;
    // The value is not kept; the call only insists that the field exists and is a string.
    text_field(document, "generatedFrom", record, "the top level");
    atlas.source_size = u32_field(document, "sourceSize", record, "the top level");
    json const& animations = field(document, "animations", record, "the top level");
    if (!animations.is_object())
        shape_error("invalid type for `animations`: expected a map", record, "the top level");
    // Names are taken as they come, without a comparison with BEHAVIOR_NAMES. A missing behavior
    // is noticed at its first lookup.
    for (auto const& [name, value] : animations.items())
        atlas.animations.emplace(name, parse_animation(value, "animations." + name));
    json const& frames = array_field(document, "frames", record, "the top level");
    atlas.frames.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        atlas.frames.push_back(parse_frame(frames[i], "frames[" + std::to_string(i) + "]"));
    return atlas;
}

// Keys seen in each open object, to refuse a key that appears twice.
class DuplicateKeyGuard {
public:
    // The JSON parser calls this at each step. On a key event `parsed` holds the key itself, and
    // returning true tells the parser to keep the value.
    bool operator()(int, json::parse_event_t event, json& parsed)
    {
        switch (event) {
        case json::parse_event_t::object_start:
            m_open.emplace_back();
            break;
        case json::parse_event_t::object_end:
            if (!m_open.empty())
                m_open.pop_back();
            break;
        case json::parse_event_t::key: {
            auto key = parsed.get<std::string>();
            // A key event can only follow the start of its object, so the list is never empty
            // here. Only the innermost object is compared: `x` may occur in each rectangle, but
            // not twice in one.
            auto& keys = m_open.back();
            for (auto const& seen : keys)
                if (seen == key)
                    throw ShapeError("duplicate field `" + key + "`");
            keys.push_back(std::move(key));
            break;
        }
        default:
            break;
        }
        return true;
    }

private:
    // One list of keys per open object, outermost last to close; arrays add none. Inside
    // frames[0].rectangles[0] it holds three lists: top level, frame and rectangle.
    std::vector<std::vector<std::string>> m_open;
};

CanonicalPetAtlas load_embedded_atlas()
{
    auto atlas = parse_canonical_pet_atlas(canonical_pet_atlas_document());
    if (!atlas)
        stop_program(atlas.error());
    return std::move(*atlas);
}

} // namespace

// An enumeration variable can hold a number that has no name, so the index is checked: 6 gives
// "unknown" instead of reading past the table.
std::string_view canonical_species_name(settings::PetSpecies species)
{
    auto const index = static_cast<size_t>(species);
    return index < SPECIES_NAMES.size() ? SPECIES_NAMES[index] : std::string_view("unknown");
}

std::string_view canonical_behavior_name(pet::PetBehavior behavior)
{
    auto const index = static_cast<size_t>(behavior);
    return index < BEHAVIOR_NAMES.size() ? BEHAVIOR_NAMES[index] : std::string_view("unknown");
}

std::string_view canonical_pet_atlas_document()
{
    // The view refers to static data and stays valid for the whole run.
    return { generated::CANONICAL_PET_ATLAS_JSON, generated::CANONICAL_PET_ATLAS_JSON_SIZE };
}

// Bad syntax, a repeated key and a wrong shape all come back as one kind of error, with the cause
// appended.
Result<CanonicalPetAtlas> parse_canonical_pet_atlas(std::string_view document)
{
    CanonicalPetAtlas atlas;
    try {
        DuplicateKeyGuard guard;
        // The parser stores its callback by value. Passing the guard by reference keeps the list
        // of open objects in this one instance.
        json const parsed = json::parse(document.begin(), document.end(), std::ref(guard));
        atlas = parse_document(parsed);
    } catch (std::exception const& error) {
        return Err(std::string("canonical pet frame atlas must be valid JSON: ") + error.what());
    }
    // An atlas returned from here always has the size the constant promises, so code that relies
    // on the constant agrees with the data.
    if (atlas.source_size != CANONICAL_PET_SOURCE_SIZE)
        return Err("assertion `left == right` failed: canonical pet source size changed without updating the native "
                   "contract\n  left: "
            + std::to_string(atlas.source_size) + "\n right: " + std::to_string(CANONICAL_PET_SOURCE_SIZE));
    return atlas;
}

CanonicalPetAtlas const& canonical_pet_atlas()
{
    // A function-local static: exactly one caller parses, callers arriving meanwhile wait.
    static CanonicalPetAtlas const CANONICAL_PET_ATLAS = load_embedded_atlas();
    return CANONICAL_PET_ATLAS;
}

namespace {

// The pointer leads into `atlas.frames`, so the atlas must outlive it and its frames must not
// change meanwhile. If two frames match, the first one wins.
Result<CanonicalFrame const*> find_frame(
    CanonicalPetAtlas const& atlas, settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter)
{
    std::string_view const species_name = canonical_species_name(species);
    std::string_view const behavior_name = canonical_behavior_name(behavior);
    auto const animation = atlas.animations.find(std::string(behavior_name));
    if (animation == atlas.animations.end())
        return Err("Missing canonical pet animation: " + std::string(behavior_name));
    // The parser refuses a zero count already, but an atlas built by other means may reach this
    // division.
    if (animation->second.frame_count == 0)
        return Err("canonical pet animation " + std::string(behavior_name) + " has no frames");
    // Callers may let the counter run on without wrapping it: with 4 frames, counter 7 shows frame
    // 3.
    uint64_t const index = counter % animation->second.frame_count;
    for (auto const& frame : atlas.frames) {
        if (frame.frame_index == index && frame.species == species_name && frame.behavior == behavior_name)
            return &frame;
    }
    return Err("Missing canonical pet frame: " + std::string(species_name) + "/" + std::string(behavior_name) + "/"
        + std::to_string(index));
}

// The first canvas row (or column) that nearest-neighbour scaling from `source` to `size` samples at or past
// the source row `at`: the smallest r with r * source / size >= at.
uint64_t first_sampling(uint64_t at, uint32_t size, uint32_t source) { return (at * size + source - 1) / source; }

} // namespace

// Pixels that no rectangle covers stay zero, which is fully transparent. A size of 0 gives an
// empty canvas.
Result<RgbaFrame> rasterize_canonical_pet_frame(CanonicalPetAtlas const& atlas, settings::PetSpecies species,
    pet::PetBehavior behavior, uint64_t counter, uint32_t size)
{
    auto const found = find_frame(atlas, species, behavior, counter);
    if (!found)
        return Err(found.error());
    uint32_t const source = atlas.source_size;
    // The cast comes first so that the product is computed in size_t and not in 32 bits.
    RgbaFrame canvas { size, size, std::vector<uint8_t>(size_t(size) * size * 4, 0) };
    for (auto const& rect : (*found)->rectangles) {
        // The sums are made in 64 bits so that they cannot wrap. The test also keeps the painted
        // rows and columns inside the canvas, since an edge at `source` maps to exactly `size`.
        if (uint64_t(rect.x) + rect.width > source || uint64_t(rect.y) + rect.height > source)
            return Err("canonical pet rectangle at " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " of "
                + std::to_string(rect.width) + " x " + std::to_string(rect.height) + " lies outside the "
                + std::to_string(source) + "-pixel canvas");
        if (source == 0)
            continue; // an empty source has nothing to sample
        // Each canvas pixel takes the source pixel scaling would sample, so only the pixels of the rectangle's
        // own rows and columns are written. Rectangles of a frame never overlap: each pixel is written once.
        uint64_t const top = first_sampling(rect.y, size, source);
        // The end is exclusive. With source 16 and size 40, a rectangle at y 2 of height 3 covers
        // rows 5 to 12: top is 95 / 16 = 5, bottom is 215 / 16 = 13. Touching rectangles share the
        // same computed edge, so scaling opens no gap between them.
        uint64_t const bottom = first_sampling(uint64_t(rect.y) + rect.height, size, source);
        // When shrinking, a narrow rectangle can vanish: with source 16 and size 8, x 3 and width
        // 1 give left 2 and right 2, so nothing is painted.
        uint64_t const left = first_sampling(rect.x, size, source);
        uint64_t const right = first_sampling(uint64_t(rect.x) + rect.width, size, source);
        for (uint64_t row = top; row < bottom; ++row) {
            uint8_t* pixel = canvas.rgba.data() + (size_t(row) * size + left) * 4;
            for (uint64_t column = left; column < right; ++column, pixel += 4)
                std::memcpy(pixel, rect.rgba.data(), 4);
        }
    }
    return canvas;
}

Result<RgbaFrame> rasterize_canonical_pet_frame(
    CanonicalPetAtlas const& atlas, settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter)
{
    // At the source size the scaling is one to one, and each edge maps to itself.
    return rasterize_canonical_pet_frame(atlas, species, behavior, counter, atlas.source_size);
}

// For the embedded atlas a missing frame or a bad rectangle ends the program; callers who want an
// error use the rasterizer directly.
RgbaFrame canonical_pet_frame(settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter)
{
    auto frame = rasterize_canonical_pet_frame(canonical_pet_atlas(), species, behavior, counter);
    if (!frame)
        stop_program(frame.error());
    return std::move(*frame);
}

RgbaFrame canonical_pet_frame(settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter, uint32_t size)
{
    auto frame = rasterize_canonical_pet_frame(canonical_pet_atlas(), species, behavior, counter, size);
    if (!frame)
        stop_program(frame.error());
    return std::move(*frame);
}

// Frames are drawn at the source size only, so the size is no part of the key. A caller's pointer
// stays valid after its entry has left the list.
std::shared_ptr<RgbaFrame const> shared_canonical_pet_frame(
    settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter)
{
    // `index` is the wrapped frame number, not the caller's counter.
    struct Kept {
        settings::PetSpecies species;
        pet::PetBehavior behavior;
        uint64_t index;
        std::shared_ptr<RgbaFrame const> frame;
    };
    // As many as the longest animation has frames; the most recently used first.
    constexpr size_t KEPT_FRAMES = 6;
    static std::mutex lock;
    static std::vector<Kept> kept;

    uint64_t const frame_count = canonical_animation(canonical_behavior_name(behavior)).frame_count;
    // Wrapping before the search lets counters 1 and 5 of a 4-frame animation share one entry.
    uint64_t const index = frame_count == 0 ? counter : counter % frame_count;
    // Held while a missing frame is drawn too, so two threads asking for the same frame do not
    // both draw it.
    std::lock_guard const guard(lock);
    auto const found = std::ranges::find_if(
        kept, [&](Kept const& k) { return k.species == species && k.behavior == behavior && k.index == index; });
    if (found != kept.end()) {
        // Moves the hit to the front and shifts those before it back by one: a hit on C turns A,
        // B, C into C, A, B.
        std::rotate(kept.begin(), found, found + 1);
        return kept.front().frame;
    }
    auto frame = std::make_shared<RgbaFrame const>(canonical_pet_frame(species, behavior, index));
    // The last entry is the least recently used one, because both hits and new frames go to the
    // front.
    if (kept.size() == KEPT_FRAMES)
        kept.pop_back();
    kept.insert(kept.begin(), Kept { species, behavior, index, frame });
    return frame;
}

std::chrono::nanoseconds canonical_pet_frame_duration(CanonicalAnimation const& animation, uint32_t pet_speed)
{
    // Speeds above 100 count as 100. Without the limit the factor would reach zero at 165 and turn
    // negative beyond it.
    double const speed = static_cast<double>(std::min<uint32_t>(pet_speed, 100));
    // The factor falls from 1.65 at speed 0 to 0.65 at speed 100. At speed 50 it is 1.15, so a 200
    // ms frame lasts 230 ms.
    double const factor = speed / -100.0 + 1.65;
    double const seconds = factor * animation.frame_duration_ms / 1000.0;
    return std::chrono::nanoseconds(std::llround(static_cast<long double>(seconds) * 1'000'000'000.0L));
}

std::chrono::nanoseconds canonical_pet_frame_duration(pet::PetBehavior behavior, uint32_t pet_speed)
{
    canonical_pet_atlas();
    return canonical_pet_frame_duration(canonical_animation(canonical_behavior_name(behavior)), pet_speed);
}

// Returns a copy. A name the atlas lacks ends the program, unlike in find_frame, which reports it
// as an error.
CanonicalAnimation canonical_animation(std::string_view behavior_name)
{
    auto const& animations = canonical_pet_atlas().animations;
    auto const found = animations.find(std::string(behavior_name));
    if (found == animations.end())
        stop_program("Missing canonical pet animation: " + std::string(behavior_name));
    return found->second;
}

} // namespace tindrel::window::canonical_pet
