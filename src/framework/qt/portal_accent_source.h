#pragma once

#include "os/accent.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <mutex>
#include <optional>

namespace tindrel::framework {

// The accent colour on Linux: the desktop portal's `org.freedesktop.appearance accent-color` where a portal
// answers in time with a colour in range, otherwise the application palette's highlight colour.
class PortalAccentSource final : public QObject, public os::AccentColorSource {
public:
    // A portal that has not answered by then counts as absent for that reading.
    static constexpr std::chrono::milliseconds PORTAL_TIMEOUT { 250 };

    // Create on the main thread once a QGuiApplication exists; `read` may then be called from any thread.
    explicit PortalAccentSource(QDBusConnection connection);

    static std::shared_ptr<PortalAccentSource> on_session_bus();

    os::AccentComponents read() override;

    // The portal's colour, or nothing when no portal answers or it has no valid colour.
    std::optional<os::AccentComponents> read_portal();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remember_palette_highlight();
    os::AccentComponents palette_highlight();

    QDBusConnection m_connection;
    std::mutex m_palette_mutex;
    os::AccentComponents m_palette_highlight;
};

} // namespace tindrel::framework
