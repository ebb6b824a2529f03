/*
 * Builds the fixed list of windows once and hands out views of it. Compact rows hold what differs
 * from window to window; build_table expands each row into a full entry, adds the settings that
 * all share and derives two flags from the label. Listing and lookup use the same static table, so
 * the spans and pointers they return stay valid while the program runs.
 */
#include "context/window_table.h"

#include <algorithm>
#include <vector>

namespace tindrel::context {

namespace {

// The rows fill these fields by position, so swapping two of the neighbouring flags would still
// compile but change the windows.
struct Row {
    char const* label;
    char const* title;
    double width;
    double height;
    bool create_at_start;
    bool decorations;
    bool transparent;
    bool always_on_top;
    bool skip_taskbar;
};

// label, title, inner size in points, created at start, decorations, transparent, on top, skip taskbar
constexpr Row ROWS[] = {
    { "popover", "Tindrel Timer", 320, 365, false, false, false, true, true },
    { "pet", "Tindrel Pet", 120, 120, true, false, true, true, true },
    { "notch", "Tindrel Notch", 240, 64, true, false, true, true, true },
    { "settings", "Tindrel Settings", 440, 660, true, true, false, false, false },
    { "activity", "Tindrel Activity", 680, 850, true, true, false, false, false },
    { "update", "Tindrel Update", 440, 360, false, true, false, true, false },
};

std::vector<WindowTableEntry> build_table()
{
    std::vector<WindowTableEntry> table;
    for (Row const& row : ROWS) {
        WindowTableEntry entry;
        entry.config.label = row.label;
        entry.config.title = row.title;
        // All windows load the same page and differ in the query, as in "index.html?window=pet".
        // The label is added without escaping, so it must contain only characters that a query can
        // hold.
        entry.config.url = std::string("index.html?window=") + row.label;
        entry.config.inner_size = { row.width, row.height };
        // Applies to windows created at start too: create_at_start decides whether a window
        // exists, not whether it can be seen.
        entry.config.visible = false;
        entry.config.resizable = false;
        entry.config.decorations = row.decorations;
        entry.config.transparent = row.transparent;
        entry.config.always_on_top = row.always_on_top;
        entry.config.skip_taskbar = row.skip_taskbar;
        entry.config.focus = true;
        entry.create_at_start = row.create_at_start;
        // The settings page asks for the automatic update check while hidden.
        entry.config.works_hidden = entry.config.label == "settings";
        entry.transparent_background = entry.config.label == "pet";
        table.push_back(std::move(entry));
    }
    return table;
}

} // namespace

std::span<WindowTableEntry const> window_table()
{
    static std::vector<WindowTableEntry> const TABLE = build_table();
    return TABLE;
}

WindowTableEntry const* find_window_entry(std::string_view label)
{
    auto table = window_table();
    auto found
        = std::ranges::find_if(table, [&](WindowTableEntry const& entry) { return entry.config.label == label; });
    return found == table.end() ? nullptr : &*found;
}

} // namespace tindrel::context
