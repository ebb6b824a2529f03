#pragma once

// The OS services on a Linux session: notifications over D-Bus and the accent colour from the desktop portal.
// Implement the interfaces of os/ with Qt's D-Bus; use the identity, nothing of the framework's Qt folders.

#include "os/notification_service.h"

#include <QDBusConnection>

#include <filesystem>
#include <memory>

namespace tindrel::os {

// The system notification service on Linux: a server that owns org.freedesktop.Notifications on
// the session bus. The desktop keeps no per-application permission, so the server's presence
// stands in for the authorisation and its capabilities for the alert and sound settings.
class DbusNotificationService final : public NotificationService {
public:
    // `app_icon` is what the server shows beside the text: an icon name or a file:// URI.
    DbusNotificationService(QDBusConnection connection, QString app_icon);

    // Needs a QCoreApplication; callable from any thread afterwards.
    static std::shared_ptr<DbusNotificationService> on_session_bus(QString app_icon);

    // The program's icon for its notifications: the copy the build drew beside the executable as a file:// URI,
    // else the installed icon's name in the desktop's icon theme.
    static QString app_icon_for_executable(std::filesystem::path const& executable);

    Result<bool> request_authorization(NotificationOptions options) override;
    Result<NotificationSettings> settings() override;
    Result<void> deliver(NotificationRequest const& request) override;

private:
    struct CallFailure {
        QString name;
        QString message;
    };
    std::expected<QStringList, CallFailure> capabilities();

    QDBusConnection m_connection;
    QString m_app_icon;
};

} // namespace tindrel::os
