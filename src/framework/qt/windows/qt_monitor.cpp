/*
 * Scales a screen's full and available rectangles by that screen's own device pixel ratio.
 */
#include "framework/qt/windows/qt_monitor.h"

#include <QScreen>

namespace tindrel::framework {

Monitor monitor_of(QScreen const& screen)
{
    double const scale = screen.devicePixelRatio();
    QRect const g = screen.geometry();
    QRect const work = screen.availableGeometry();
    // Products stay unrounded: at scale 1.25, a width of 1537 gives 1921.25.
    return Monitor { g.x() * scale, g.y() * scale, g.width() * scale, g.height() * scale, work.x() * scale,
        work.y() * scale, work.width() * scale, work.height() * scale, scale };
}

} // namespace tindrel::framework
