#pragma once

namespace tindrel {

// Points in AppKit screen coordinates (origin bottom-left of the primary display, y up)
// unless a name says otherwise.
struct Point {
    double x { 0 };
    double y { 0 };
    bool operator==(Point const&) const = default;
};

struct Size {
    double width { 0 };
    double height { 0 };
    bool operator==(Size const&) const = default;
};

struct Rect {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
    bool operator==(Rect const&) const = default;

    // Left and bottom edges inclusive, right and top edges exclusive.
    bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };
    bool operator==(EdgeInsets const&) const = default;
};

} // namespace tindrel
