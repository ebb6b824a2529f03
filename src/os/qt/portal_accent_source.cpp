#include "os/qt/portal_accent_source.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace tindrel::os {

namespace {

constexpr char const* PORTAL_SERVICE = "org.freedesktop.portal.Desktop";
constexpr char const* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr char const* SETTINGS_INTERFACE = "org.freedesktop.portal.Settings";
constexpr char const* APPEARANCE_NAMESPACE = "org.freedesktop.appearance";
constexpr char const* ACCENT_KEY = "accent-color";

// `Read` wraps the value in one variant more than `ReadOne`; both end in a (ddd) structure.
std::optional<AccentComponents> accent_from(QVariant value)
{
    for (int depth = 0;
         depth < 3 && value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    auto const argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(ddd)"))
        return std::nullopt;
    double red = -1, green = -1, blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    // The portal gives values outside 0..1 when the user chose no accent colour.
    auto in_range = [](double c) { return c >= 0.0 && c <= 1.0; };
    if (!in_range(red) || !in_range(green) || !in_range(blue))
        return std::nullopt;
    return AccentComponents { red, green, blue, 1.0 };
}

} // namespace

PortalAccentSource::PortalAccentSource(QDBusConnection connection)
    : m_connection(std::move(connection))
{
    remember_palette_highlight();
    if (auto* application = QCoreApplication::instance())
        application->installEventFilter(this);
    if (m_connection.isConnected()) {
        m_connection.connect(QString::fromLatin1(PORTAL_SERVICE), QString::fromLatin1(PORTAL_PATH),
            QString::fromLatin1(SETTINGS_INTERFACE), QStringLiteral("SettingChanged"), this,
            SLOT(setting_changed(QDBusMessage)));
        // A portal that starts, stops or restarts may answer differently from the one asked before.
        auto* watcher = new QDBusServiceWatcher(
            QString::fromLatin1(PORTAL_SERVICE), m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { forget_portal_answer(); });
    }
    // Asked now, so that the first reading after start-up finds the answer there.
    bool asking = false;
    {
        std::lock_guard lock(m_mutex);
        asking = claim_question();
    }
    if (asking)
        ask_portal("ReadOne");
}

std::shared_ptr<PortalAccentSource> PortalAccentSource::on_session_bus()
{
    return std::make_shared<PortalAccentSource>(QDBusConnection::sessionBus());
}

AccentComponents PortalAccentSource::read()
{
    std::lock_guard lock(m_mutex);
    if (!m_answer_current && claim_question()) {
        // Asked from the main thread, where the answer arrives; the object going away drops the request.
        QMetaObject::invokeMethod(
            this, [this] { ask_portal("ReadOne"); }, Qt::QueuedConnection);
    }
    return m_portal_colour.value_or(m_palette_highlight);
}

std::optional<AccentComponents> PortalAccentSource::read_portal()
{
    std::lock_guard lock(m_mutex);
    return m_portal_colour;
}

bool PortalAccentSource::claim_question()
{
    if (m_asking)
        return false;
    m_asking = true;
    return true;
}

void PortalAccentSource::ask_portal(char const* method)
{
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        generation = m_portal_generation;
    }
    if (!m_connection.isConnected()) {
        // A connection that failed never comes back: the palette is the answer for good.
        take_answer(generation, method, QDBusMessage());
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, SETTINGS_INTERFACE, method);
    message << QString::fromLatin1(APPEARANCE_NAMESPACE) << QString::fromLatin1(ACCENT_KEY);
    auto const timeout = int(std::chrono::milliseconds(PORTAL_ANSWER_TIMEOUT).count());
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, method](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        take_answer(generation, method, w->reply());
    });
}

void PortalAccentSource::take_answer(uint64_t generation, char const* method, QDBusMessage const& reply)
{
    bool const error = reply.type() == QDBusMessage::ErrorMessage;
    // Portals older than version 2 have only `Read`.
    if (error && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        && std::string_view(method) == "ReadOne") {
        ask_portal("Read");
        return;
    }
    // A portal that did not answer in time keeps its last colour and is asked again by the next reading.
    bool const unanswered = error
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
    std::optional<AccentComponents> accent;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        accent = accent_from(reply.arguments().first());

    bool ask_again = false;
    {
        std::lock_guard lock(m_mutex);
        m_asking = false;
        if (unanswered)
            return;
        auto same = [](std::optional<AccentComponents> const& a, std::optional<AccentComponents> const& b) {
            return a.has_value() == b.has_value()
                && (!a || (a->red == b->red && a->green == b->green && a->blue == b->blue && a->alpha == b->alpha));
        };
        bool const changed = !same(m_portal_colour, accent);
        m_portal_colour = accent;
        // A change noticed while this answer was on its way may not be in it: ask once more.
        if (generation == m_portal_generation)
            m_answer_current = true;
        else
            ask_again = claim_question();
        if (changed)
            count_change();
    }
    if (ask_again)
        ask_portal("ReadOne");
}

void PortalAccentSource::setting_changed(QDBusMessage const& message)
{
    auto const arguments = message.arguments();
    if (arguments.size() >= 2 && arguments.at(0).toString() == QLatin1String(APPEARANCE_NAMESPACE)
        && arguments.at(1).toString() == QLatin1String(ACCENT_KEY))
        forget_portal_answer();
}

void PortalAccentSource::forget_portal_answer()
{
    bool asking = false;
    {
        std::lock_guard lock(m_mutex);
        m_answer_current = false;
        ++m_portal_generation;
        count_change();
        asking = claim_question();
    }
    // The colour stays what it was until the answer comes.
    if (asking)
        ask_portal("ReadOne");
}

void PortalAccentSource::count_change()
{
    ++m_noticed_changes;
    m_changed.notify_all();
}

std::optional<uint64_t> PortalAccentSource::noticed_changes()
{
    std::lock_guard lock(m_mutex);
    // Until the portal's answer is kept, the next reading may differ without any sign of a change.
    if (!m_answer_current)
        return std::nullopt;
    return m_noticed_changes;
}

void PortalAccentSource::wait_for_change_after(uint64_t seen)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_noticed_changes != seen; });
}

bool PortalAccentSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        remember_palette_highlight();
    return QObject::eventFilter(watched, event);
}

// The palette belongs to the main thread, so a copy of its highlight is kept for the watcher's thread.
void PortalAccentSource::remember_palette_highlight()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QColor const highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight).toRgb();
    std::lock_guard lock(m_mutex);
    m_palette_highlight = { highlight.redF(), highlight.greenF(), highlight.blueF(), highlight.alphaF() };
    count_change();
}

} // namespace tindrel::os
