/*
 * Reads the primary screen afresh on each call, so a converter kept across a screen change goes
 * stale.
 */
#include "framework/qt/windows/appkit_coordinates.h"

#include <QGuiApplication>
#include <QScreen>

namespace tindrel::framework {

AppKitCoordinates AppKitCoordinates::current()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    return AppKitCoordinates(primary ? QRectF(primary->geometry()) : QRectF());
}

} // namespace tindrel::framework
