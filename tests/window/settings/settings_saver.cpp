// A process that does nothing but store settings records, one after the other, until it is killed:
// the kill-during-save test ends it at random moments. It prints one line once its first save is done.
#include "window/settings/settings_store.h"

#include <cstdio>

using namespace tindrel::window::settings;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <settings file>\n", argv[0]);
        return 2;
    }
    std::filesystem::path const file = argv[1];
    AppSettings settings;
    for (uint32_t round = 0;; ++round) {
        settings.pet_speed = round % 100;
        auto guard = lock_settings_io();
        if (!guard)
            return 1;
        auto merged = merge_settings_with_existing(file, settings);
        if (!merged || !write_json_atomically(file, *merged))
            return 1;
        // Tells the test that saves are under way, so its kill lands among them and not in start-up.
        if (round == 0) {
            std::fputs("saving\n", stdout);
            std::fflush(stdout);
        }
    }
}
