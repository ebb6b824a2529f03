#include "os/qt/dbus_notification_service.h"

#include "context/identity.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QUrl>
#include <QVariantMap>

namespace tindrel::os {

namespace {

    QString const SERVICE = QStringLiteral("org.freedesktop.Notifications");
    QString const PATH = QStringLiteral("/org/freedesktop/Notifications");
    QString const INTERFACE = QStringLiteral("org.freedesktop.Notifications");

    // Errors that mean nobody serves notifications on the bus (and none can be started for it).
    bool is_missing_server(QString const& error_name)
    {
        return error_name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || error_name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }

    std::string text_of(QString const& message, QString const& name)
    {
        return (message.isEmpty() ? name : message).toStdString();
    }

} // namespace

DbusNotificationService::DbusNotificationService(QDBusConnection connection, QString app_icon)
    : m_connection(std::move(connection))
    , m_app_icon(std::move(app_icon))
{
}

std::shared_ptr<DbusNotificationService> DbusNotificationService::on_session_bus(QString app_icon)
{
    return std::make_shared<DbusNotificationService>(QDBusConnection::sessionBus(), std::move(app_icon));
}

QString DbusNotificationService::app_icon_for_executable(std::filesystem::path const& executable)
{
    QString const identifier = QString::fromUtf8(context::IDENTIFIER.data(), qsizetype(context::IDENTIFIER.size()));
    std::filesystem::path const in_build
        = executable.parent_path() / "icons" / "hicolor" / "256x256" / "apps" / (identifier.toStdString() + ".png");
    std::error_code failed;
    if (std::filesystem::exists(in_build, failed))
        return QUrl::fromLocalFile(QString::fromStdString(in_build.string())).toString(QUrl::FullyEncoded);
    return identifier;
}

std::expected<QStringList, DbusNotificationService::CallFailure> DbusNotificationService::capabilities()
{
    if (!m_connection.isConnected()) {
        QDBusError const error = m_connection.lastError();
        return std::unexpected(CallFailure { error.name(),
            error.isValid() ? error.message() : QStringLiteral("not connected to the D-Bus session bus") });
    }
    auto call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("GetCapabilities"));
    QDBusMessage const reply = m_connection.call(call, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::unexpected(CallFailure { reply.errorName(), reply.errorMessage() });
    if (reply.arguments().isEmpty())
        return QStringList {};
    return reply.arguments().constFirst().toStringList();
}

// The desktop never asks the user: a server that answers counts as granted, and no server
// (or no bus) fails the request with the bus's own error text.
Result<bool> DbusNotificationService::request_authorization(NotificationOptions)
{
    auto answered = capabilities();
    if (!answered)
        return Err(text_of(answered.error().message, answered.error().name));
    return true;
}

// The mapping to the report of the settings page:
//   server answers         -> Authorized
//   no server on the bus   -> Denied, alert and sound NotSupported
//   no bus, other errors   -> the error
//   capability "body"      -> alert Enabled, else NotSupported
//   capability "sound"     -> sound Enabled, else NotSupported
Result<NotificationSettings> DbusNotificationService::settings()
{
    auto answered = capabilities();
    if (!answered) {
        if (is_missing_server(answered.error().name))
            return NotificationSettings { AuthorizationStatus::Denied, NotificationSetting::NotSupported,
                NotificationSetting::NotSupported };
        return Err(text_of(answered.error().message, answered.error().name));
    }
    auto setting_for = [&](char const* capability) {
        return answered->contains(QLatin1String(capability)) ? NotificationSetting::Enabled
                                                             : NotificationSetting::NotSupported;
    };
    return NotificationSettings { AuthorizationStatus::Authorized, setting_for("body"), setting_for("sound") };
}

Result<void> DbusNotificationService::deliver(NotificationRequest const& request)
{
    if (!m_connection.isConnected())
        return Err("not connected to the D-Bus session bus");
    QVariantMap hints;
    // The program plays the chime itself after every phase notification, on every server. A server that plays
    // sounds (capability "sound") would add its own, so it is asked to stay silent and never handed the file.
    if (!request.sound_name.empty())
        hints.insert(QStringLiteral("suppress-sound"), true);
    // The desktop finds the program's name and icon through its menu entry (com.tindrel.desktop.desktop).
    hints.insert(QStringLiteral("desktop-entry"),
        QString::fromUtf8(context::IDENTIFIER.data(), qsizetype(context::IDENTIFIER.size())));

    auto call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    call << QStringLiteral("Tindrel") << uint(0) << m_app_icon << QString::fromStdString(request.title)
         << QString::fromStdString(request.body) << QStringList() << hints << int(-1);
    QDBusMessage const reply = m_connection.call(call, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Err(text_of(reply.errorMessage(), reply.errorName()));
    return {};
}

} // namespace tindrel::os
