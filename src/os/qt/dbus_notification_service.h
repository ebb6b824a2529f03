#pragma once

// The OS services on a Linux session: notifications over D-Bus and the accent colour from the desktop portal.
// Implement the interfaces of os/ with Qt's D-Bus; use the identity and the program's icon, nothing of the
// framework's Qt folders.

#include "framework/rgba_frame.h"
#include "os/notification_service.h"

#include <QDBusConnection>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace tindrel::os {

// What the server shows beside the text: `app_icon`, an icon name or a file:// URI, where the server can find one;
// else the pixels themselves, sent as the "image-data" hint.
struct NotificationIcon {
    QString app_icon;
    RgbaFrame pixels;
};

// The system notification service on Linux: a server that owns org.freedesktop.Notifications on
// the session bus. The desktop keeps no per-application permission, so the server's presence
// stands in for the authorisation and its capabilities for the alert and sound settings.
class DbusNotificationService final : public NotificationService {
public:
    DbusNotificationService(QDBusConnection connection, NotificationIcon icon);
    DbusNotificationService(QDBusConnection connection, QString app_icon);

    // Needs a QCoreApplication; callable from any thread afterwards.
    static std::shared_ptr<DbusNotificationService> on_session_bus(NotificationIcon icon);

    // The program's icon for its notifications: the copy the build drew beside the executable as a file:// URI;
    // else the installed icon's name, where one of `icon_folders` holds it; else the program's own pixels. A build
    // folder's program (`make run` draws no icon files) on a desktop where Tindrel is not installed has no name a
    // server could find, and a name it cannot find shows as a broken image.
    static NotificationIcon icon_for_executable(
        std::filesystem::path const& executable, std::vector<std::filesystem::path> const& icon_folders);

    // Where the desktop looks for an icon by name: $XDG_DATA_HOME/icons (else ~/.local/share/icons), ~/.icons, then
    // icons/ and pixmaps/ in each of $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
    static std::vector<std::filesystem::path> icon_search_folders();

    // Whether one of the folders holds the icon `name`: in the hicolor theme, where every desktop looks and an
    // install puts it, at any size, or loose at the folder's top as pixmaps are.
    static bool icon_name_installed(std::string_view name, std::vector<std::filesystem::path> const& icon_folders);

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
    NotificationIcon m_icon;
};

} // namespace tindrel::os
