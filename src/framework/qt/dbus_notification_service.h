#pragma once

#include "os/notification_service.h"

#include <QDBusConnection>

#include <filesystem>
#include <memory>

namespace tindrel::framework {

// The system notification service on Linux: a server that owns org.freedesktop.Notifications on
// the session bus. The desktop keeps no per-application permission, so the server's presence
// stands in for the authorisation and its capabilities for the alert and sound settings.
class DbusNotificationService final : public os::NotificationService {
public:
    // `sound_file` is what any named system sound plays as: the program ships one chime.
    DbusNotificationService(QDBusConnection connection, std::filesystem::path sound_file);

    // Needs a QCoreApplication; callable from any thread afterwards.
    static std::shared_ptr<DbusNotificationService> on_session_bus(std::filesystem::path sound_file);

    Result<bool> request_authorization(os::NotificationOptions options) override;
    Result<os::NotificationSettings> settings() override;
    Result<void> deliver(os::NotificationRequest const& request) override;

private:
    struct CallFailure {
        QString name;
        QString message;
    };
    std::expected<QStringList, CallFailure> capabilities();

    QDBusConnection m_connection;
    std::filesystem::path m_sound_file;
};

} // namespace tindrel::framework
