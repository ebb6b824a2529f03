#include "os/qt/dbus_notification_service.h"

#include "context/identity.h"
#include "context/tray_declaration.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cstdlib>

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

QString identifier() { return QString::fromUtf8(context::IDENTIFIER.data(), qsizetype(context::IDENTIFIER.size())); }

// Servers draw the icon at 48 logical pixels or so; three times the 32-pixel art keeps its edges hard at scale 2.
constexpr uint32_t PIXEL_ICON_SCALE = 3;

RgbaFrame scaled_sharply(RgbaFrame const& frame, uint32_t factor)
{
    RgbaFrame scaled { frame.width * factor, frame.height * factor, {} };
    scaled.rgba.resize(size_t(scaled.width) * scaled.height * 4);
    for (uint32_t y = 0; y < scaled.height; ++y)
        for (uint32_t x = 0; x < scaled.width; ++x)
            std::copy_n(frame.rgba.begin() + ptrdiff_t((size_t(y / factor) * frame.width + x / factor) * 4), 4,
                scaled.rgba.begin() + ptrdiff_t((size_t(y) * scaled.width + x) * 4));
    return scaled;
}

// The "image-data" hint, (iiibiiay): width, height, row stride, alpha, bits per sample, channels, RGBA bytes.
QVariant image_data(RgbaFrame const& frame)
{
    QDBusArgument image;
    image.beginStructure();
    image << int(frame.width) << int(frame.height) << int(frame.width * 4) << true << 8 << 4
          << QByteArray(reinterpret_cast<char const*>(frame.rgba.data()), qsizetype(frame.rgba.size()));
    image.endStructure();
    return QVariant::fromValue(image);
}

std::filesystem::path environment_path(char const* name)
{
    char const* value = std::getenv(name);
    return value && *value == '/' ? std::filesystem::path(value) : std::filesystem::path();
}

} // namespace

DbusNotificationService::DbusNotificationService(QDBusConnection connection, NotificationIcon icon)
    : m_connection(std::move(connection))
    , m_icon(std::move(icon))
{
}

DbusNotificationService::DbusNotificationService(QDBusConnection connection, QString app_icon)
    : DbusNotificationService(std::move(connection), NotificationIcon { std::move(app_icon), {} })
{
}

std::shared_ptr<DbusNotificationService> DbusNotificationService::on_session_bus(NotificationIcon icon)
{
    return std::make_shared<DbusNotificationService>(QDBusConnection::sessionBus(), std::move(icon));
}

NotificationIcon DbusNotificationService::icon_for_executable(
    std::filesystem::path const& executable, std::vector<std::filesystem::path> const& icon_folders)
{
    std::filesystem::path const in_build
        = executable.parent_path() / "icons" / "hicolor" / "256x256" / "apps" / (identifier().toStdString() + ".png");
    std::error_code failed;
    if (std::filesystem::exists(in_build, failed))
        return { QUrl::fromLocalFile(QString::fromStdString(in_build.string())).toString(QUrl::FullyEncoded), {} };
    if (icon_name_installed(context::IDENTIFIER, icon_folders))
        return { identifier(), {} };
    return { QString(), scaled_sharply(context::app_icon(), PIXEL_ICON_SCALE) };
}

std::vector<std::filesystem::path> DbusNotificationService::icon_search_folders()
{
    std::vector<std::filesystem::path> folders;
    std::filesystem::path const home = environment_path("HOME");
    std::filesystem::path data_home = environment_path("XDG_DATA_HOME");
    if (data_home.empty() && !home.empty())
        data_home = home / ".local" / "share";
    if (!data_home.empty())
        folders.push_back(data_home / "icons");
    if (!home.empty())
        folders.push_back(home / ".icons");
    char const* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string const dirs = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
    std::vector<std::filesystem::path> pixmaps;
    for (size_t start = 0; start <= dirs.size();) {
        size_t const end = std::min(dirs.find(':', start), dirs.size());
        std::filesystem::path const dir = dirs.substr(start, end - start);
        // A relative entry names no folder: the lists hold absolute paths only.
        if (dir.is_absolute()) {
            folders.push_back(dir / "icons");
            pixmaps.push_back(dir / "pixmaps");
        }
        start = end + 1;
    }
    folders.insert(folders.end(), pixmaps.begin(), pixmaps.end());
    return folders;
}

bool DbusNotificationService::icon_name_installed(
    std::string_view name, std::vector<std::filesystem::path> const& icon_folders)
{
    constexpr std::string_view EXTENSIONS[] = { ".png", ".svg", ".xpm" };
    auto holds = [&](std::filesystem::path const& folder) {
        std::error_code failed;
        return std::ranges::any_of(EXTENSIONS, [&](std::string_view extension) {
            return std::filesystem::is_regular_file(folder / (std::string(name) + std::string(extension)), failed);
        });
    };
    for (auto const& folder : icon_folders) {
        if (holds(folder))
            return true;
        std::error_code failed;
        for (std::filesystem::directory_iterator size(folder / "hicolor", failed), end; !failed && size != end;
             size.increment(failed)) {
            if (holds(size->path() / "apps"))
                return true;
        }
    }
    return false;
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
    hints.insert(QStringLiteral("desktop-entry"), identifier());
    // Without an icon the server can find, the icon itself: servers show the image in the app icon's place.
    if (m_icon.app_icon.isEmpty() && !m_icon.pixels.rgba.empty())
        hints.insert(QStringLiteral("image-data"), image_data(m_icon.pixels));

    auto call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    call << QStringLiteral("Tindrel") << uint(0) << m_icon.app_icon << QString::fromStdString(request.title)
         << QString::fromStdString(request.body) << QStringList() << hints << int(-1);
    QDBusMessage const reply = m_connection.call(call, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Err(text_of(reply.errorMessage(), reply.errorName()));
    return {};
}

} // namespace tindrel::os
