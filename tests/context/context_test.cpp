/*
 * Checks the fixed facts the program starts from: its identity and tray, the version parser, the
 * table of windows and the address updates are looked up at. Most tests compare a table or a built
 * value with expectations written out in full, so a change to one of those facts must be made here
 * as well. The context is built from an asset table, and the last test shows that it cannot be
 * made when the boot page is absent from that table.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

namespace tindrel::context {
namespace {

TEST(Context, identity_and_version)
{
    auto context = build_context(AssetTable::embedded());
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(context->identity.product_name, "Tindrel");
    EXPECT_EQ(context->identity.version, (Version { 0, 3, 3 }));
    EXPECT_EQ(context->identity.identifier, "com.tindrel.desktop");
    EXPECT_EQ(context->identity.package_name, "tindrel");
    EXPECT_EQ(context->tray.id, "tindrel-tray");
    EXPECT_EQ(context->tray.tooltip, "Tindrel");
    EXPECT_TRUE(context->tray.icon_is_template);
    EXPECT_FALSE(context->tray.menu_on_left_click);
    // At four bytes a pixel, 4096 bytes are 1024 pixels.
    EXPECT_EQ(context->tray.icon.rgba.size(), 4096u);
    EXPECT_EQ(context->default_window_icon, context->tray.icon);
}

TEST(Context, version_parsing)
{
    EXPECT_EQ(parse_version("0.3.3"), (Version { 0, 3, 3 }));
    EXPECT_EQ(parse_version("10.20.30"), (Version { 10, 20, 30 }));
    // Parts are compared as numbers: 3 is less than 10, so 0.3.3 comes before 0.10.0, although as
    // text it would sort after it.
    EXPECT_LT(*parse_version("0.3.3"), *parse_version("0.10.0"));
    // Exactly three parts of plain digits are accepted. A prefix, a suffix, a space, an empty part
    // or a leading zero as in 0.03.3 makes the whole text no version.
    for (char const* bad : { "", "0.3", "0.3.3.1", "v0.3.3", "0.03.3", "0.3.x", "0.3.3-beta", " 0.3.3", "0..3" })
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Context, the_window_table)
{
    // Holds only what differs between windows. The URL is derived from the label, and the values
    // shared by all rows are checked directly in the loop.
    struct Row {
        char const* label;
        char const* title;
        double width;
        double height;
        bool at_start;
        bool decorations;
        bool transparent;
        bool on_top;
        bool skip_taskbar;
    };
    Row const expected[] = {
        { "popover", "Tindrel Timer", 320, 365, false, false, false, true, true },
        { "pet", "Tindrel Pet", 120, 120, true, false, true, true, true },
        { "notch", "Tindrel Notch", 240, 64, true, false, true, true, true },
        { "settings", "Tindrel Settings", 440, 660, true, true, false, false, false },
        { "activity", "Tindrel Activity", 680, 850, true, true, false, false, false },
        { "update", "Tindrel Update", 440, 360, false, true, false, true, false },
    };
    auto table = window_table();
    // This must stop the test on a mismatch, because the loop runs to the table's size and indexes
    // the expected rows with the same number; a longer table would read past their end.
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        auto const& entry = table[i];
        Row const& row = expected[i];
        SCOPED_TRACE(row.label);
        EXPECT_EQ(entry.config.label, row.label);
        EXPECT_EQ(entry.config.title, row.title);
        EXPECT_EQ(entry.config.url, std::string("index.html?window=") + row.label);
        EXPECT_EQ(entry.config.inner_size, (Size { row.width, row.height }));
        EXPECT_EQ(entry.create_at_start, row.at_start);
        EXPECT_EQ(entry.config.decorations, row.decorations);
        EXPECT_EQ(entry.config.transparent, row.transparent);
        EXPECT_EQ(entry.config.always_on_top, row.on_top);
        EXPECT_EQ(entry.config.skip_taskbar, row.skip_taskbar);
        EXPECT_FALSE(entry.config.visible);
        EXPECT_FALSE(entry.config.resizable);
        // This flag is separate from the transparent one above: the notch window is transparent
        // too, yet only the pet has a transparent background here.
        EXPECT_EQ(entry.transparent_background, entry.config.label == "pet");
    }
    // Addresses are compared, not contents: the lookup must point into the same storage that the
    // table above views. Settings is the fourth row, hence index 3, and an unknown label gives
    // null.
    EXPECT_EQ(find_window_entry("settings"), &table[3]);
    EXPECT_EQ(find_window_entry("main"), nullptr);
}

TEST(Context, updater_configuration)
{
    auto config = make_updater_config("abcdefghijklmnopqrst.example.co", "RWQkey");
    ASSERT_TRUE(config);
    ASSERT_EQ(config->endpoints.size(), 1u);
    EXPECT_EQ(config->endpoints[0],
        "https://abcdefghijklmnopqrst.example.co/storage/v1/object/public/app-updates/stable/latest.json");
    EXPECT_EQ(config->pubkey, "RWQkey");

    // The host is placed between the scheme and a fixed path, so anything beyond a plain host name
    // is refused: a path or query, a user, a port, a space, an empty label, or a hyphen at the
    // end.
    for (char const* host : { "", "evil.example/path?", "a..b", ".lead", "trail-", "user@host", "host:443", "h st" })
        EXPECT_FALSE(make_updater_config(host, "RWQkey")) << host;
    EXPECT_FALSE(make_updater_config("good.example", ""));
    EXPECT_TRUE(configured_updater()) << "the build's own configuration is well-formed";
}

// A host under the top-level domain that never resolves is how a build says it has no update host: it gets no
// endpoint, so nothing is ever looked up. Only that domain, as the last label, counts.
TEST(Context, a_host_under_invalid_is_no_update_host)
{
    struct Case {
        char const* host;
        bool has_endpoint;
    };
    // The configuration is still made and keeps its key; only the endpoint list is empty. Case
    // does not matter, and the domain needs a label in front of it: the bare word alone is treated
    // as an ordinary host and gets an endpoint.
    for (auto const& c : { Case { "update-host-not-configured.invalid", false }, Case { "UPDATES.Invalid", false },
             Case { "a.b.invalid", false }, Case { "invalid", true }, Case { "invalid.example", true },
             Case { "updates-invalid", true }, Case { "updates.invalidate", true } }) {
        auto config = make_updater_config(c.host, "RWQkey");
        ASSERT_TRUE(config) << c.host;
        EXPECT_EQ(config->endpoints.size(), c.has_endpoint ? 1u : 0u) << c.host;
        EXPECT_EQ(config->pubkey, "RWQkey");
    }
}

TEST(Context, a_page_without_its_boot_page_cannot_make_a_context)
{
    auto context = build_context(AssetTable({}));
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), "the embedded page has no /index.html");
}

} // namespace
} // namespace tindrel::context
