/*
 * Checks the path from atlas text to pet pixels. JSON text is parsed into animations and frames
 * made of coloured rectangles; a species, a behaviour and a counter then pick one frame, which is
 * rasterised into an RGBA buffer at the source size or a requested one. Exact counts, pixels and
 * timings are checked against the embedded atlas, while the error paths are reached with small
 * documents built in place that vary one part at a time. Parsing and rasterising from a given
 * atlas hand back an error text, whereas a failed animation lookup in the embedded atlas ends the
 * process.
 */
#include "window/canonical_pet/canonical_pet.h"

#include "support/scaled_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace tindrel::window::canonical_pet {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Rows are stored top to bottom without padding, four bytes per pixel, so (28, 20) in a 96-wide
// frame starts at byte (20 * 96 + 28) * 4 = 7792. There is no bounds check: callers must stay
// inside the frame, which is why tests assert the width and height first.
std::array<uint8_t, 4> pixel(RgbaFrame const& frame, uint32_t x, uint32_t y)
{
    // Widening y before the multiplication keeps the offset from wrapping in 32-bit arithmetic.
    auto const* p = frame.rgba.data() + (size_t(y) * frame.width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

constexpr std::array<uint8_t, 4> TRANSPARENT { 0, 0, 0, 0 };

// Used to turn the atlas's species names back into enum values. A species that has frames in the
// atlas but is absent here fails the lookup assertion in the scaling test.
constexpr std::array<settings::PetSpecies, 6> ALL_SPECIES { settings::PetSpecies::Fox, settings::PetSpecies::Kitten,
    settings::PetSpecies::Rabbit, settings::PetSpecies::Tomato, settings::PetSpecies::Pupply,
    settings::PetSpecies::Pig };
constexpr std::array<pet::PetBehavior, 5> ALL_BEHAVIORS { pet::PetBehavior::Idle, pet::PetBehavior::Walk,
    pet::PetBehavior::Sleep, pet::PetBehavior::Eat, pet::PetBehavior::Happy };

// The embedded text must equal the JSON in the source tree byte for byte, so an edit to that file
// needs a rebuild that embeds it again.
TEST(CanonicalPetAtlas, embeds_the_committed_atlas_document)
{
    // Binary mode prevents newline translation, which could make equal files compare as different
    // on some platforms. If the file cannot be opened, the text stays empty and does not match a
    // non-empty document.
    std::ifstream file(
        std::string(TINDREL_SOURCE_DIR) + "/src/window/canonical_pet/canonical_pet_atlas.json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(canonical_pet_atlas_document(), text.str());
}

// These totals change with the atlas content, so regenerating it with different art means updating
// them here. The two 96s are unrelated: one is the canvas side in pixels, the other the number of
// frames.
TEST(CanonicalPetAtlas, holds_all_species_and_behaviours)
{
    auto const& atlas = canonical_pet_atlas();
    EXPECT_EQ(atlas.source_size, 96u);
    EXPECT_EQ(atlas.frames.size(), 96u);
    EXPECT_EQ(atlas.animations.at("sleep").frame_count, 6u);
    EXPECT_EQ(atlas.animations.at("walk").frame_duration_ms, 170.0);
    size_t rectangles = 0;
    for (auto const& frame : atlas.frames)
        rectangles += frame.rectangles.size();
    EXPECT_EQ(rectangles, 4'072u);
}

TEST(CanonicalPetFrame, rasterises_the_standing_fox)
{
    RgbaFrame const fox = canonical_pet_frame(settings::PetSpecies::Fox, pet::PetBehavior::Idle, 0);
    ASSERT_EQ(fox.width, 96u);
    ASSERT_EQ(fox.height, 96u);
    EXPECT_EQ(pixel(fox, 28, 20), (std::array<uint8_t, 4> { 45, 27, 18, 255 }));
    // The shadow keeps its stored colour and alpha of 56 rather than being composited onto a
    // background. Its row and column limits are probed from both sides: x = 20 and x = 75 are
    // covered, while x = 19 and x = 76 are still transparent.
    EXPECT_EQ(pixel(fox, 20, 76), (std::array<uint8_t, 4> { 0, 0, 0, 56 })) << "shadow, not blended";
    EXPECT_EQ(pixel(fox, 75, 83), (std::array<uint8_t, 4> { 0, 0, 0, 56 }));
    EXPECT_EQ(pixel(fox, 0, 0), TRANSPARENT);
    EXPECT_EQ(pixel(fox, 19, 80), TRANSPARENT);
    EXPECT_EQ(pixel(fox, 76, 80), TRANSPARENT);
    EXPECT_EQ(pixel(fox, 95, 95), TRANSPARENT);
}

TEST(CanonicalPetFrame, reduces_the_counter_modulo_the_frame_count)
{
    auto const frame = [](pet::PetBehavior behavior, uint64_t counter) {
        return canonical_pet_frame(settings::PetSpecies::Kitten, behavior, counter);
    };
    // Walk repeats after four frames: 5 mod 4 = 1, so counter 5 must equal frame 1 and differ from
    // frame 0.
    EXPECT_EQ(frame(pet::PetBehavior::Walk, 5), frame(pet::PetBehavior::Walk, 1));
    EXPECT_NE(frame(pet::PetBehavior::Walk, 5), frame(pet::PetBehavior::Walk, 0));
    // The largest counter shows that the reduction is done in full 64-bit width; for walk, 2^64 -
    // 1 = 3 mod 4.
    uint64_t const top = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(frame(pet::PetBehavior::Walk, top), frame(pet::PetBehavior::Walk, 3));
    EXPECT_EQ(frame(pet::PetBehavior::Sleep, top), frame(pet::PetBehavior::Sleep, 3)); // 2^64 - 1 = 3 mod 6
}

TEST(CanonicalPetFrame, every_species_differs)
{
    std::vector<RgbaFrame> frames;
    for (auto species : { settings::PetSpecies::Fox, settings::PetSpecies::Kitten, settings::PetSpecies::Rabbit,
             settings::PetSpecies::Tomato, settings::PetSpecies::Pupply, settings::PetSpecies::Pig })
        frames.push_back(canonical_pet_frame(species, pet::PetBehavior::Idle, 0));
    // Compares each unordered pair once, 15 pairs for six species, so two species that resolve to
    // the same art are caught.
    for (size_t i = 0; i < frames.size(); ++i)
        for (size_t j = i + 1; j < frames.size(); ++j)
            EXPECT_NE(frames[i], frames[j]) << i << " " << j;
}

TEST(CanonicalPetFrame, threads_rendering_at_once_get_the_same_pixels)
{
    RgbaFrame const expected = canonical_pet_frame(settings::PetSpecies::Pig, pet::PetBehavior::Happy, 1);
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the elements never move while the threads write to them.
    // Each thread writes its own element, and the results are read after all joins, so no lock is
    // needed here.
    std::vector<RgbaFrame> frames(4);
    for (size_t i = 0; i < frames.size(); ++i)
        threads.emplace_back(
            [&, i] { frames[i] = canonical_pet_frame(settings::PetSpecies::Pig, pet::PetBehavior::Happy, 1); });
    for (auto& thread : threads)
        thread.join();
    for (auto const& frame : frames)
        EXPECT_EQ(frame, expected);
}

// The expected values follow base duration * (1.65 - speed / 100), with speed capped at 100. For
// idle, with a base of 460 ms, speed 0 gives 460 * 1.65 = 759 ms, 50 gives 460 * 1.15 = 529 ms and
// 100 gives 460 * 0.65 = 299 ms. Comparing in nanoseconds keeps half milliseconds such as 97.5 ms
// exact.
TEST(CanonicalPetDuration, stretches_the_frame_by_the_speed_factor)
{
    struct Case {
        pet::PetBehavior behavior;
        uint32_t speed;
        std::chrono::nanoseconds expected;
    } const cases[] = {
        { pet::PetBehavior::Idle, 0, 759ms },
        { pet::PetBehavior::Idle, 50, 529ms },
        { pet::PetBehavior::Idle, 100, 299ms },
        { pet::PetBehavior::Walk, 0, 280'500us },
        { pet::PetBehavior::Walk, 50, 195'500us },
        { pet::PetBehavior::Walk, 100, 110'500us },
        { pet::PetBehavior::Sleep, 50, 575ms },
        { pet::PetBehavior::Eat, 0, 313'500us },
        { pet::PetBehavior::Eat, 100, 123'500us },
        { pet::PetBehavior::Happy, 50, 172'500us },
        { pet::PetBehavior::Happy, 100, 97'500us },
        { pet::PetBehavior::Happy, 150, 97'500us },
        { pet::PetBehavior::Sleep, std::numeric_limits<uint32_t>::max(), 325ms },
    };
    // Speeds above 100 must land on the same value as 100: happy gives 97.5 ms at both 100 and
    // 150, and the largest 32-bit speed must not overflow into a negative or huge duration.
    for (auto const& c : cases)
        EXPECT_EQ(canonical_pet_frame_duration(c.behavior, c.speed), c.expected)
            << canonical_behavior_name(c.behavior) << " at " << c.speed;
}

TEST(CanonicalPetScale, samples_nearest_source_pixels)
{
    // A source whose every pixel names its own row and column.
    RgbaFrame source { 96, 96, std::vector<uint8_t>(96 * 96 * 4) };
    for (uint32_t y = 0; y < 96; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            auto* p = source.rgba.data() + (y * 96 + x) * 4;
            // Coordinates go up to 95, so each fits in one colour byte and a sampled pixel tells
            // exactly where it came from.
            p[0] = uint8_t(y);
            p[1] = uint8_t(x);
            p[3] = 255;
        }
    RgbaFrame const small = testing::scale_canonical_pet_frame(source, 18);
    ASSERT_EQ(small.width, 18u);
    ASSERT_EQ(small.height, 18u);
    // Target index i reads source index floor(i * 96 / 18): 1 gives 5.33, so 5, and 3 gives
    // exactly 16. The last index, 17, gives 90.67, so 90, which stays inside the source.
    uint8_t const expected[] = { 0, 5, 10, 16, 21, 26, 32 };
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(pixel(small, 0, i)[0], expected[i]);
        EXPECT_EQ(pixel(small, i, 0)[1], expected[i]);
    }
    EXPECT_EQ(pixel(small, 17, 17)[0], 90);

    // Scaling to the source's own size is the identity, size 0 gives an empty buffer, and an empty
    // source gives a fully transparent target of the requested size instead of being read.
    EXPECT_EQ(testing::scale_canonical_pet_frame(source, 96), source);
    RgbaFrame const empty = testing::scale_canonical_pet_frame(source, 0);
    EXPECT_EQ(empty.width, 0u);
    EXPECT_TRUE(empty.rgba.empty());
    RgbaFrame const from_nothing = testing::scale_canonical_pet_frame(RgbaFrame {}, 4);
    EXPECT_EQ(from_nothing.rgba, std::vector<uint8_t>(4 * 4 * 4, 0));
}

// Drawing directly at a size must give the same bytes as drawing at full size and then sampling,
// so a change to the rounding in one path has to be made in the other too.
TEST(CanonicalPetScale, a_frame_drawn_at_a_size_matches_the_full_frame_scaled)
{
    // Every frame of the embedded atlas, at sizes below, at and above the source's, and at ones that do not divide it.
    auto const& atlas = canonical_pet_atlas();
    for (auto const& frame : atlas.frames) {
        // Atlas frames carry names while the drawing call takes enums, so the enum is found by
        // comparing each value's canonical name.
        auto const species = std::ranges::find_if(
            ALL_SPECIES, [&](settings::PetSpecies s) { return canonical_species_name(s) == frame.species; });
        auto const behavior = std::ranges::find_if(
            ALL_BEHAVIORS, [&](pet::PetBehavior b) { return canonical_behavior_name(b) == frame.behavior; });
        ASSERT_NE(species, ALL_SPECIES.end()) << frame.species;
        ASSERT_NE(behavior, ALL_BEHAVIORS.end()) << frame.behavior;
        RgbaFrame const full = canonical_pet_frame(*species, *behavior, frame.frame_index);
        for (uint32_t size : { 0u, 1u, 7u, 17u, 18u, 22u, 44u, 95u, 96u, 97u, 150u, 192u })
            ASSERT_EQ(canonical_pet_frame(*species, *behavior, frame.frame_index, size),
                testing::scale_canonical_pet_frame(full, size))
                << frame.species << "/" << frame.behavior << "/" << frame.frame_index << " at " << size;
    }
}

TEST(CanonicalPetFrame, a_shared_frame_is_the_frame_and_a_cycling_animation_keeps_its_frames)
{
    using pet::PetBehavior;
    using settings::PetSpecies;
    // Sleep has the most frames (6): two rounds through them draw each one once.
    std::vector<std::shared_ptr<RgbaFrame const>> first;
    for (uint64_t counter = 0; counter < 6; ++counter) {
        first.push_back(shared_canonical_pet_frame(PetSpecies::Rabbit, PetBehavior::Sleep, counter));
        ASSERT_TRUE(first.back());
        EXPECT_EQ(*first.back(), canonical_pet_frame(PetSpecies::Rabbit, PetBehavior::Sleep, counter)) << counter;
    }
    // Compares the pointers, not the pixels: counter 6 must return the very object handed out for
    // counter 0. Because the vector still owns the first round, a newly drawn frame could not
    // reuse one of those addresses and pass by accident.
    for (uint64_t counter = 6; counter < 12; ++counter)
        EXPECT_EQ(shared_canonical_pet_frame(PetSpecies::Rabbit, PetBehavior::Sleep, counter), first[counter - 6])
            << counter;
    // Another species or behaviour at the same counter is its own frame.
    auto const fox = shared_canonical_pet_frame(PetSpecies::Fox, PetBehavior::Sleep, 0);
    auto const walking = shared_canonical_pet_frame(PetSpecies::Rabbit, PetBehavior::Walk, 0);
    EXPECT_EQ(*fox, canonical_pet_frame(PetSpecies::Fox, PetBehavior::Sleep, 0));
    EXPECT_EQ(*walking, canonical_pet_frame(PetSpecies::Rabbit, PetBehavior::Walk, 0));
    EXPECT_NE(*fox, *first[0]);
}

// A tiny valid atlas document to vary.
std::string document(std::string const& source_size = "96",
    std::string const& rectangle = R"({ "x": 0, "y": 0, "width": 4, "height": 4, "rgba": [1, 2, 3, 255] })",
    std::string const& animation = R"("frameDurationMs": 460, "frameCount": 1)")
{
    return R"({ "generatedFrom": "test", "sourceSize": )" + source_size + R"(, "animations": { "idle": { )" + animation
        + R"( } }, "frames": [ { "species": "fox", "behavior": "idle", "frameIndex": 0, "rectangles": [ )" + rectangle
        + " ] } ] }";
}

TEST(CanonicalPetAtlasParse, reads_a_valid_document_and_ignores_unknown_keys)
{
    auto atlas = parse_canonical_pet_atlas(
        document("96", R"({ "x": 8, "y": 4, "width": 4, "height": 8, "rgba": [1, 2, 3, 255], "note": "ignored" })"));
    ASSERT_TRUE(atlas) << atlas.error();
    ASSERT_EQ(atlas->frames.size(), 1u);
    auto const& rect = atlas->frames[0].rectangles.at(0);
    EXPECT_EQ(rect.x, 8u);
    EXPECT_EQ(rect.height, 8u);
    EXPECT_EQ(rect.rgba, (std::array<uint8_t, 4> { 1, 2, 3, 255 }));
}

TEST(CanonicalPetAtlasParse, refuses_documents_of_another_shape)
{
    // The second member is a fragment the error must contain besides the common prefix. For the
    // text that is not JSON at all it is the prefix itself, so the parser's own wording is left
    // open.
    struct Case {
        std::string text;
        std::string names;
    } const cases[] = {
        { "{ not json", "canonical pet frame atlas must be valid JSON: " },
        { document("96", R"({ "x": 0, "y": 0, "width": 4, "rgba": [1, 2, 3, 255] })"),
            "missing field `height` in struct CanonicalRectangle at frames[0].rectangles[0]" },
        { document("96", R"({ "x": 0, "y": 0, "width": 4, "height": 4, "rgba": [1, 2, 3] })"),
            "struct CanonicalRectangle" },
        { document("96", R"({ "x": 0, "y": 0, "width": 4, "height": 4, "rgba": [1, 2, 3, 256] })"), "0 to 255" },
        { document("96", R"({ "x": -4, "y": 0, "width": 4, "height": 4, "rgba": [1, 2, 3, 255] })"),
            "invalid value for `x`" },
        { document("96", R"({ "x": 0, "x": 4, "y": 0, "width": 4, "height": 4, "rgba": [1, 2, 3, 255] })"),
            "duplicate field `x`" },
        { document("96", R"({ "x": 0, "y": 0, "width": 4, "height": 4, "rgba": [1, 2, 3, 255] })",
              R"("frameDurationMs": 460, "frameCount": 0)"),
            "`frameCount`: expected at least 1 in struct CanonicalAnimation at animations.idle" },
        { document("96", R"({ "x": 0, "y": 0, "width": 4, "height": 4, "rgba": [1, 2, 3, 255] })",
              R"("frameDurationMs": -1, "frameCount": 1)"),
            "`frameDurationMs`" },
        { R"({ "sourceSize": 96, "animations": {}, "frames": [] })", "missing field `generatedFrom`" },
    };
    // Shape errors share the prefix used for syntax errors, and several also name the field, the
    // struct and the path to it. A repeated key is refused rather than letting one of its values
    // win silently.
    for (auto const& c : cases) {
        auto atlas = parse_canonical_pet_atlas(c.text);
        ASSERT_FALSE(atlas) << c.text;
        EXPECT_THAT(atlas.error(), HasSubstr("canonical pet frame atlas must be valid JSON: ")) << c.text;
        EXPECT_THAT(atlas.error(), HasSubstr(c.names)) << c.text;
    }
}

TEST(CanonicalPetAtlasParse, refuses_another_source_size)
{
    // The document is well formed and differs only in its size, so this reaches the check that
    // comes after the shape checks. The message gives the document's value on the left and the
    // required 96 on the right.
    auto atlas = parse_canonical_pet_atlas(document("64"));
    ASSERT_FALSE(atlas);
    EXPECT_THAT(atlas.error(), HasSubstr("canonical pet source size changed without updating the native contract"));
    EXPECT_THAT(atlas.error(), HasSubstr("left: 64"));
    EXPECT_THAT(atlas.error(), HasSubstr("right: 96"));
}

TEST(CanonicalPetRasterise, names_what_is_missing_and_never_writes_past_the_canvas)
{
    auto atlas = parse_canonical_pet_atlas(document());
    ASSERT_TRUE(atlas);
    // The document has neither a walk animation nor a walk frame, and the error names the
    // animation, because the frame count is needed before a frame can be chosen.
    auto missing_animation
        = rasterize_canonical_pet_frame(*atlas, settings::PetSpecies::Fox, pet::PetBehavior::Walk, 0);
    EXPECT_EQ(missing_animation.error(), "Missing canonical pet animation: walk");
    // Idle has one frame here, so counter 7 reduces to 0, and the error names the reduced index
    // rather than the counter.
    auto missing_frame = rasterize_canonical_pet_frame(*atlas, settings::PetSpecies::Pig, pet::PetBehavior::Idle, 7);
    EXPECT_EQ(missing_frame.error(), "Missing canonical pet frame: pig/idle/0");

    // The rectangle spans x = 92 to 100 on a 96-pixel canvas. Parsing accepts it; the bounds are
    // enforced when the frame is drawn.
    auto outside = parse_canonical_pet_atlas(
        document("96", R"({ "x": 92, "y": 0, "width": 8, "height": 4, "rgba": [1, 2, 3, 255] })"));
    ASSERT_TRUE(outside);
    auto frame = rasterize_canonical_pet_frame(*outside, settings::PetSpecies::Fox, pet::PetBehavior::Idle, 0);
    ASSERT_FALSE(frame);
    EXPECT_THAT(frame.error(), HasSubstr("outside the 96-pixel canvas"));
    // Drawing at 18 pixels must fail with the identical text, so the bounds are judged in source
    // coordinates and do not depend on the output size.
    auto small = rasterize_canonical_pet_frame(*outside, settings::PetSpecies::Fox, pet::PetBehavior::Idle, 0, 18);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), frame.error());
    EXPECT_EQ(rasterize_canonical_pet_frame(*atlas, settings::PetSpecies::Pig, pet::PetBehavior::Idle, 7, 18).error(),
        "Missing canonical pet frame: pig/idle/0");
}

TEST(CanonicalPetDeathTest, a_missing_animation_of_the_embedded_atlas_stops_the_program)
{
    // The threadsafe style runs the test binary again for the death check instead of continuing in
    // a plain fork, which matters in a program whose other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(canonical_animation("dance"), "Missing canonical pet animation: dance");
}

} // namespace
} // namespace tindrel::window::canonical_pet
