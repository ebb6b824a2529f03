// Rendering cost of one pet frame on each surface. Run with --benchmark_repetitions=10 for medians.
#include "window/canonical_pet/canonical_pet.h"
#include "window/desktop_lawn/desktop_lawn_image.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/pet/pet.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tindrel::window::settings;
using namespace tindrel::window::canonical_pet;
using namespace tindrel::window::desktop_lawn;
using namespace tindrel::window::desktop_pet;
using namespace tindrel::window::pet;

// The atlas is parsed once per process, before the first frame; keep that out of the frames.
void warm_atlas() { benchmark::DoNotOptimize(canonical_pet_atlas().frames.size()); }

// The counter moves on with every iteration, so the time is spread over the frames of the walk
// instead of resting on a single one.
void menu_bar_icon_with_countdown(benchmark::State& state)
{
    warm_atlas();
    uint64_t counter = 0;
    for (auto _ : state) {
        auto icon = menu_bar_pet_icon_with_countdown(
            PetSpecies::Fox, PetBehavior::Walk, counter++, "25:00", PixelTheme::Tomato);
        // Handing the pixel pointer to the benchmark library keeps the compiler from dropping a
        // rendering whose result is otherwise unused.
        benchmark::DoNotOptimize(icon.rgba.data());
    }
}
BENCHMARK(menu_bar_icon_with_countdown);

void desktop_pet_frame(benchmark::State& state)
{
    warm_atlas();
    uint64_t counter = 0;
    for (auto _ : state) {
        auto frame
            = render_desktop_pet_frame(PetSpecies::Pig, PetBehavior::Walk, counter++, "25:00", PixelTheme::Neon, 80);
        benchmark::DoNotOptimize(frame.rgba.data());
    }
}
BENCHMARK(desktop_pet_frame);

// Takes neither countdown, theme nor size, so it shows what the canonical frame costs without
// those inputs of the two surfaces above.
void canonical_frame_96(benchmark::State& state)
{
    warm_atlas();
    uint64_t counter = 0;
    for (auto _ : state) {
        auto frame = canonical_pet_frame(PetSpecies::Pig, PetBehavior::Sleep, counter++);
        benchmark::DoNotOptimize(frame.rgba.data());
    }
}
BENCHMARK(canonical_frame_96);

void atlas_parse(benchmark::State& state)
{
    // Fetched once outside the loop, so that only the parsing is timed.
    auto const document = canonical_pet_atlas_document();
    for (auto _ : state) {
        auto atlas = parse_canonical_pet_atlas(document);
        benchmark::DoNotOptimize(atlas->frames.data());
    }
}
BENCHMARK(atlas_parse)->Unit(benchmark::kMillisecond);

// The size, position and thus the work are the same in every iteration; 1440 by 16 pixels come to
// 92,160 bytes of RGBA.
void lawn_strip_1440(benchmark::State& state)
{
    for (auto _ : state) {
        auto frame = render_lawn_frame(1440, 16, LawnPosition::Bottom);
        benchmark::DoNotOptimize(frame.rgba.data());
    }
}
BENCHMARK(lawn_strip_1440);

} // namespace
