// Main-thread cost of the desktop pet's and the lawn's frame steps against the fake desktop (the panel work of
// a real display is not in it), and of a lawn frame that must render its texture again. The lawn renders its
// texture only when the strip's size or edge changes; the last two show what that saves per frame.
// Run with --benchmark_repetitions=10 for medians.
#include "support/fake_desktop.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/desktop_lawn/desktop_lawn.h"
#include "window/desktop_pet/desktop_pet.h"
#include "window/desktop_pet/desktop_pet_image.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tindrel;
using namespace tindrel::window::settings;
using namespace tindrel::window::pet;
using namespace tindrel::window::canonical_pet;
using namespace tindrel::window::desktop_lawn;
using namespace tindrel::window::desktop_pet;

RgbaFrame pet_frame(uint64_t counter)
{
    return render_desktop_pet_frame(PetSpecies::Fox, PetBehavior::Walk, counter, std::nullopt, PixelTheme::Tomato, 100);
}

void desktop_pet_frame_step(benchmark::State& state)
{
    testing::FakeDesktop desktop;
    RgbaFrame const frame = pet_frame(0);
    for (auto _ : state) {
        apply_native_desktop_pet_frame(desktop, frame, 500, 500);
        benchmark::DoNotOptimize(native_desktop_surface());
    }
    reset_native_desktop_pet_state();
}
BENCHMARK(desktop_pet_frame_step);

void lawn_frame_step_same_strip(benchmark::State& state)
{
    testing::FakeDesktop desktop;
    RgbaFrame const frame = pet_frame(0);
    double progress = 0;
    for (auto _ : state) {
        apply_native_desktop_lawn_frame(desktop, frame, LawnPosition::Bottom, progress);
        progress = progress >= 1 ? 0 : progress + 0.001;
    }
    reset_native_desktop_lawn_state();
}
BENCHMARK(lawn_frame_step_same_strip);

// Every frame changes the edge, so every frame renders the 1440-pixel texture anew.
void lawn_frame_step_new_texture(benchmark::State& state)
{
    testing::FakeDesktop desktop;
    RgbaFrame const frame = pet_frame(0);
    bool bottom = true;
    for (auto _ : state) {
        apply_native_desktop_lawn_frame(desktop, frame, bottom ? LawnPosition::Bottom : LawnPosition::Top, 0.5);
        bottom = !bottom;
    }
    reset_native_desktop_lawn_state();
}
BENCHMARK(lawn_frame_step_new_texture);

} // namespace
