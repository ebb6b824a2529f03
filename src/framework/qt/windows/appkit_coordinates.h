#pragma once

#include "framework/geometry.h"

#include <QPointF>
#include <QRectF>

namespace tindrel::framework {

// Converts between Qt's global coordinates (logical pixels, y down) and AppKit's (points, origin at the bottom-left
// of the primary display, y up). The rest of the program speaks AppKit; only the Qt layer converts, through this.
class AppKitCoordinates final {
public:
    // `primary` is the primary display's geometry in Qt's global coordinates.
    explicit AppKitCoordinates(QRectF primary)
        : m_primary(primary)
    {
    }
    // From the application's primary screen; without any screen, a primary display of size zero at the origin.
    static AppKitCoordinates current();

    Point to_appkit(QPointF qt) const { return { qt.x() - m_primary.x(), m_primary.bottom() - qt.y() }; }
    QPointF to_qt(Point appkit) const { return { appkit.x + m_primary.x(), m_primary.bottom() - appkit.y }; }

    Rect to_appkit(QRectF qt) const
    {
        return { qt.x() - m_primary.x(), m_primary.bottom() - qt.bottom(), qt.width(), qt.height() };
    }
    QRectF to_qt(Rect appkit) const
    {
        return { appkit.x + m_primary.x(), m_primary.bottom() - (appkit.y + appkit.height), appkit.width,
            appkit.height };
    }

private:
    // QRectF::bottom() is y + height, unlike QRect's.
    QRectF m_primary;
};

} // namespace tindrel::framework
