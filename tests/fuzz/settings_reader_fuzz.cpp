// libFuzzer target: arbitrary bytes through the settings file's parse, migration and record
// reader, with the properties the store relies on checked on every input that gets through.
// Built and run by scripts/fuzz-settings; not part of the test suite.
#include "window/settings/app_settings.h"
#include "window/settings/settings_document.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace tindrel;
using namespace tindrel::window::settings;

[[noreturn]] void fail(char const* what)
{
    std::fprintf(stderr, "settings fuzz: %s\n", what);
    std::abort();
}

void check_record(Json const& document)
{
    auto read = app_settings_from_json(document);
    if (!read) {
        if (read.error().empty())
            fail("reader failed without a text");
        return;
    }

    // What is written reads back as the same record; only the older flag is not written.
    auto again = app_settings_from_json(Json::parse(to_json(*read).dump()));
    if (!again)
        fail("written record does not read back");
    AppSettings expected = *read;
    expected.notifications_enabled = true;
    if (*again != expected)
        fail("written record reads back different");

    auto clamped = clamp_app_settings(*read);
    if (clamp_app_settings(clamped) != clamped)
        fail("clamp is not idempotent");
    if (clamped.focus_minutes < 1 || clamped.focus_minutes > 180 || clamped.pet_opacity < 20
        || clamped.pet_opacity > 100 || clamped.pet_speed > 100)
        fail("clamp left a number out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    (void)is_valid_utf8(text);

    auto document = parse_settings_text(text);
    if (!document) {
        if (document.error().empty())
            fail("parse failed without a text");
        return 0;
    }
    check_record(*document);

    Json migrated = *document;
    migrate_settings_document(migrated);
    check_record(migrated);
    Json twice = migrated;
    if (migrate_settings_document(twice))
        fail("migration is not done in one pass");

    // The stored form of a parsed document parses back to the same document.
    auto stored = sorted_pretty_json(migrated);
    if (!stored)
        fail("parsed document cannot be written");
    auto back = parse_settings_text(*stored + "\n");
    if (!back)
        fail("written document does not parse");
    if (nlohmann::json(*back) != nlohmann::json(migrated))
        fail("written document parses back different");
    return 0;
}
