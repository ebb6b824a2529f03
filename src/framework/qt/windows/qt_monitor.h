#pragma once

#include "framework/monitor.h"

class QScreen;

namespace tindrel::framework {

// A Qt screen as the framework reports monitors: physical pixels in Qt's desktop coordinates.
Monitor monitor_of(QScreen const& screen);

} // namespace tindrel::framework
