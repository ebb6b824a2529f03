// The pet workers load the settings on every frame, so one load (locate, lock, read, parse,
// read the record) is measured with a typical file, and the reader alone beside it.
#include "support/fake_app.h"
#include "window/settings/settings_store.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tindrel;

void load_app_settings_from_a_stored_file(benchmark::State& state)
{
    auto app = testing::FakeApp::create();
    window::settings::AppSettings settings;
    settings.display_mode = window::settings::DisplayMode::Desktop;
    auto path = window::settings::settings_file_path(*app);
    if (!path || !window::settings::write_json_atomically(*path, window::settings::to_json(settings)))
        state.SkipWithError("could not store the settings");
    for (auto _ : state) {
        auto loaded = window::settings::load_app_settings(*app);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(load_app_settings_from_a_stored_file);

void read_record_from_parsed_json(benchmark::State& state)
{
    Json document = window::settings::to_json(window::settings::AppSettings {});
    for (auto _ : state) {
        auto read = window::settings::app_settings_from_json(document);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(read_record_from_parsed_json);

} // namespace
