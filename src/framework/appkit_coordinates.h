#pragma once

#include "framework/geometry.h"

namespace tindrel::framework {

// Between the desktop's top-down coordinates (y down, the origin wherever the windowing system puts it)
// and AppKit's (origin at the bottom-left corner of the primary display, y up), both in points.
// `primary` is the primary display's frame in top-down coordinates.
inline Point appkit_from_top_down(Point p, Rect primary)
{
    return { p.x - primary.x, primary.y + primary.height - p.y };
}

inline Point top_down_from_appkit(Point p, Rect primary)
{
    return { p.x + primary.x, primary.y + primary.height - p.y };
}

inline Rect appkit_from_top_down(Rect r, Rect primary)
{
    return { r.x - primary.x, primary.y + primary.height - (r.y + r.height), r.width, r.height };
}

} // namespace tindrel::framework
