/*
 * Works out where the notch window goes on the main screen and whether that screen has a notch.
 * The notch is measured from the gap between the screen's two auxiliary top areas, with a centred
 * default where that gap makes no sense. A missing screen or a call off the main thread gives a
 * fixed geometry, so callers get an answer in each case and find the reason in fallback_reason.
 */
#include "os/notch.h"

#include <cmath>

namespace tindrel::os {

namespace {

bool holds(double value) { return std::isfinite(value); }

Json frame_json(Rect const& frame)
{
    return Json { { "x", frame.x }, { "y", frame.y }, { "width", frame.width }, { "height", frame.height } };
}

Json insets_json(EdgeInsets const& insets)
{
    return Json { { "top", insets.top }, { "left", insets.left }, { "bottom", insets.bottom },
        { "right", insets.right } };
}

} // namespace

NotchGeometry screen_unavailable_notch_geometry()
{
    Rect fixed { 0, 0, NOTCH_WINDOW_DEFAULT_WIDTH, NOTCH_WINDOW_BASE_HEIGHT };
    NotchGeometry geometry;
    geometry.screen_frame = fixed;
    geometry.visible_frame = fixed;
    geometry.window_frame = fixed;
    geometry.fallback_reason = std::string(NOTCH_SCREEN_UNAVAILABLE);
    return geometry;
}

NotchGeometry notch_geometry_of(Screen const& screen)
{
    Rect const& frame = screen.frame;
    Rect const& left_area = screen.auxiliary_top_left_area;
    Rect const& right_area = screen.auxiliary_top_right_area;
    EdgeInsets const& insets = screen.safe_area_insets;

    // The notch lies between the two auxiliary areas and reaches down to the lower of them.
    // fmin and fmax pass over a NaN rather than spreading it.
    double left = left_area.x + left_area.width;
    // With a 1512 x 982 frame at the origin and areas {0, 950, 656, 32} and {856, 950, 656, 32},
    // left is 656, width 200 and height 982 - 950 = 32.
    double width = right_area.x - left;
    double height = (frame.y + frame.height) - std::fmin(left_area.y, right_area.y);

    // Empty areas give a width of 0 and fail here, as do NaN or infinite results and a gap as wide
    // as the screen.
    bool measured = holds(left) && holds(width) && width > 0 && width < frame.width && holds(height) && height > 0
        && height <= frame.height;
    if (!measured) {
        // A 1512-point screen gives 636; one narrower than the default width starts at its left
        // edge instead of left of it.
        left = frame.x + std::fmax((frame.width - NOTCH_WINDOW_DEFAULT_WIDTH) / 2, 0);
        width = NOTCH_WINDOW_DEFAULT_WIDTH;
        height = std::fmax(insets.top, 0);
    }

    NotchGeometry geometry;
    geometry.screen_frame = frame;
    geometry.visible_frame = screen.visible_frame;
    geometry.safe_area_insets = insets;
    // The top inset alone decides has_notch: a failed measurement with a positive inset still
    // reports a notch, with the default width and no fallback reason.
    if (insets.top > 0) {
        // The window's top edge sits inside the menu-bar band by at most one point.
        double overlap = std::fmin(height, NOTCH_MENU_BAR_MAX_OVERLAP);
        // The overlap is added to the height, so the bottom edge stays put: height 32 on a frame
        // at the origin gives y 31 and height 65, ending at 96.
        geometry.window_frame = { left, frame.y + height - overlap, width, overlap + NOTCH_WINDOW_BASE_HEIGHT };
        geometry.has_notch = true;
    } else {
        geometry.window_frame = { left, frame.y + height, width, NOTCH_WINDOW_BASE_HEIGHT };
        geometry.fallback_reason = std::string(NOTCH_SAFE_AREA_TOP_NOT_DETECTED);
    }
    return geometry;
}

NotchGeometry current_notch_geometry(NativeDesktop& desktop)
{
    // Checked first, so the desktop is not asked for its screen from another thread.
    if (!desktop.is_main_thread())
        return screen_unavailable_notch_geometry();
    auto screen = desktop.main_screen();
    if (!screen)
        return screen_unavailable_notch_geometry();
    return notch_geometry_of(*screen);
}

Json to_json(NotchGeometry const& geometry)
{
    Json json = Json::object();
    json["hasNotch"] = geometry.has_notch;
    json["screenFrame"] = frame_json(geometry.screen_frame);
    json["visibleFrame"] = frame_json(geometry.visible_frame);
    json["safeAreaInsets"] = insets_json(geometry.safe_area_insets);
    json["windowFrame"] = frame_json(geometry.window_frame);
    json["fallbackReason"] = geometry.fallback_reason ? Json(*geometry.fallback_reason) : Json(nullptr);
    return json;
}

} // namespace tindrel::os
