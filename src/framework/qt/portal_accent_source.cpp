/*
 * Answers the desktop's accent colour from the settings portal on D-Bus, or from the palette's
 * highlight when the portal gives none. A definite portal answer is kept until a change signal or
 * a new owner of the portal's name drops it. A watching thread takes the count from
 * `noticed_changes` and hands it to `wait_for_change_after`, which returns once the count differs.
 * The kept answer, its generation, the highlight copy and the count are shared between threads
 * under one mutex.
 */
#include "framework/qt/portal_accent_source.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace tindrel::framework {

namespace {

constexpr char const* PORTAL_SERVICE = "org.freedesktop.portal.Desktop";
constexpr char const* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr char const* SETTINGS_INTERFACE = "org.freedesktop.portal.Settings";
constexpr char const* APPEARANCE_NAMESPACE = "org.freedesktop.appearance";
constexpr char const* ACCENT_KEY = "accent-color";

// `Read` wraps the value in one variant more than `ReadOne`; both end in a (ddd) structure.
std::optional<os::AccentComponents> accent_from(QVariant value)
{
    // A `ReadOne` reply takes one turn here and a `Read` reply two. The limit ends the loop on
    // deeper nesting, which then fails the type check below.
    for (int depth = 0;
         depth < 3 && value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    auto const argument = value.value<QDBusArgument>();
    // Checked before anything is extracted, so a reply of another shape gives no colour instead of
    // misread numbers.
    if (argument.currentSignature() != QLatin1String("(ddd)"))
        return std::nullopt;
    double red = -1, green = -1, blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    // The portal gives values outside 0..1 when the user chose no accent colour.
    auto in_range = [](double c) { return c >= 0.0 && c <= 1.0; };
    // One bad component drops the whole colour: (0.2, 0.5, 0.9) passes, (0.2, 0.5, 1.2) does not.
    // NaN fails too, since both comparisons are false for it.
    if (!in_range(red) || !in_range(green) || !in_range(blue))
        return std::nullopt;
    // The portal sends no alpha, so the colour is opaque.
    return os::AccentComponents { red, green, blue, 1.0 };
}

} // namespace

PortalAccentSource::PortalAccentSource(QDBusConnection connection)
    : m_connection(std::move(connection))
{
    // Taken here because the event filter only reports later palette changes; without it the
    // fallback would have no highlight until the first one.
    remember_palette_highlight();
    if (auto* application = QCoreApplication::instance())
        application->installEventFilter(this);
    // Without a bus there is nothing to subscribe to, and readings come from the palette alone.
    if (!m_connection.isConnected())
        return;
    m_connection.connect(QString::fromLatin1(PORTAL_SERVICE), QString::fromLatin1(PORTAL_PATH),
        QString::fromLatin1(SETTINGS_INTERFACE), QStringLiteral("SettingChanged"), this,
        SLOT(setting_changed(QDBusMessage)));
    // A portal that starts, stops or restarts may answer differently from the one asked before.
    auto* watcher = new QDBusServiceWatcher(
        QString::fromLatin1(PORTAL_SERVICE), m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { forget_portal_answer(); });
}

std::shared_ptr<PortalAccentSource> PortalAccentSource::on_session_bus()
{
    return std::make_shared<PortalAccentSource>(QDBusConnection::sessionBus());
}

os::AccentComponents PortalAccentSource::read()
{
    if (auto portal = read_portal())
        return *portal;
    return palette_highlight();
}

std::optional<os::AccentComponents> PortalAccentSource::read_portal()
{
    // The generation is noted before the call and compared after it. If it was 4 and a change
    // signal makes it 5 meanwhile, the answer is still returned but not kept, so the next reading
    // asks again.
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_portal_answer)
            return *m_portal_answer;
        generation = m_portal_generation;
    }
    // Asked without the lock, so a slow portal does not hold up change signals, palette updates or
    // waiting threads.
    PortalReading const reading = ask_portal();
    // A portal that did not answer in time is asked again on the next reading.
    if (reading.definite) {
        std::lock_guard lock(m_mutex);
        if (generation == m_portal_generation)
            m_portal_answer = reading.accent;
    }
    return reading.accent;
}

// Blocks the calling thread, for up to two timeouts when `Read` has to follow `ReadOne`. The
// second value of the result tells whether the answer is definite.
PortalAccentSource::PortalReading PortalAccentSource::ask_portal()
{
    if (!m_connection.isConnected())
        return { std::nullopt, false };
    int const timeout = int(PORTAL_TIMEOUT.count());
    auto call = [&](char const* method) {
        QDBusMessage message = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, SETTINGS_INTERFACE, method);
        message << QString::fromLatin1(APPEARANCE_NAMESPACE) << QString::fromLatin1(ACCENT_KEY);
        return m_connection.call(message, QDBus::Block, timeout);
    };
    QDBusMessage reply = call("ReadOne");
    // Portals older than version 2 have only `Read`.
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        reply = call("Read");
    if (reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout")))
        return { std::nullopt, false };
    // Other errors, such as no portal on the bus, are a definite "no colour": asking again would
    // not help before the portal changes.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return { std::nullopt, true };
    return { accent_from(reply.arguments().first()), true };
}

// The signal covers every setting of the portal, so the namespace and key are compared first. The
// new value it carries is not used; the next reading asks for it.
void PortalAccentSource::setting_changed(QDBusMessage const& message)
{
    auto const arguments = message.arguments();
    if (arguments.size() >= 2 && arguments.at(0).toString() == QLatin1String(APPEARANCE_NAMESPACE)
        && arguments.at(1).toString() == QLatin1String(ACCENT_KEY))
        forget_portal_answer();
}

void PortalAccentSource::forget_portal_answer()
{
    std::lock_guard lock(m_mutex);
    m_portal_answer.reset();
    // Also keeps a reading still under way from storing an answer it got before the change.
    ++m_portal_generation;
    count_change();
}

// The caller holds `m_mutex`, or a waiting thread could miss the change between its check and its
// sleep.
void PortalAccentSource::count_change()
{
    ++m_noticed_changes;
    m_changed.notify_all();
}

std::optional<uint64_t> PortalAccentSource::noticed_changes()
{
    std::lock_guard lock(m_mutex);
    // Until the portal's answer is kept, the next reading may differ without any sign of a change.
    if (!m_portal_answer)
        return std::nullopt;
    return m_noticed_changes;
}

void PortalAccentSource::wait_for_change_after(uint64_t seen)
{
    std::unique_lock lock(m_mutex);
    // Compares counts instead of relying on the wake-up, so a change that came before the wait is
    // not lost: with 7 seen and the count already at 8, it returns at once. There is no time
    // limit.
    m_changed.wait(lock, [&] { return m_noticed_changes != seen; });
}

bool PortalAccentSource::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application sees the events of its other objects too, so only the
    // application's own palette event counts. Nothing is consumed here.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        remember_palette_highlight();
    return QObject::eventFilter(watched, event);
}

// The palette belongs to the main thread, so a copy of its highlight is kept for the watcher's thread.
void PortalAccentSource::remember_palette_highlight()
{
    // Without a GUI application there is no palette to read.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QColor const highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight).toRgb();
    std::lock_guard lock(m_mutex);
    m_palette_highlight = { highlight.redF(), highlight.greenF(), highlight.blueF(), highlight.alphaF() };
    // Counted even when the highlight comes out the same, so a new count means the colour may have
    // changed, not that it did.
    count_change();
}

os::AccentComponents PortalAccentSource::palette_highlight()
{
    std::lock_guard lock(m_mutex);
    return m_palette_highlight;
}

} // namespace tindrel::framework
