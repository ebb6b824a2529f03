#pragma once

namespace tindrel {

// A display as the framework reports it: physical pixels, top-left origin, y down.
struct Monitor {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
    double work_x { 0 };
    double work_y { 0 };
    double work_width { 0 };
    double work_height { 0 };
    double scale_factor { 1 };
};

} // namespace tindrel
