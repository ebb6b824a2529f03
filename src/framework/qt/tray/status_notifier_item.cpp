#include "framework/qt/tray/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <utility>

namespace tindrel::framework {

namespace {

// The item's service name, as the watcher protocol asks for: one per process and item.
QString item_service_name()
{
    static int items = 0;
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++items);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString id, QString title, Handlers handlers, Label label)
    : m_bus(std::move(bus))
    , m_id(std::move(id))
    , m_title(std::move(title))
    , m_handlers(std::move(handlers))
    , m_tooltip(m_title)
{
    register_dbus_tray_types();
    if (label == Label::Exported)
        new LabelledStatusNotifierItemAdaptor(this);
    else
        new StatusNotifierItemAdaptor(this);
    m_menu_object = new DbusMenuObject(this);
    new DbusMenuAdaptor(m_menu_object, this);
    m_launch_token_claim.setSingleShot(true);
    m_launch_token_claim.setInterval(LAUNCH_TOKEN_CLAIM_MS);
    connect(&m_launch_token_claim, &QTimer::timeout, this, [this] { run_action({}); });
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (!m_exported)
        return;
    m_bus.unregisterObject(QString::fromLatin1(MENU_PATH));
    m_bus.unregisterObject(QString::fromLatin1(ITEM_PATH));
    m_bus.unregisterService(m_service);
}

Result<void> StatusNotifierItem::export_on_bus()
{
    if (m_exported)
        return {};
    if (!m_bus.isConnected())
        return Err("no session bus: " + m_bus.lastError().message().toStdString());
    m_service = item_service_name();
    if (!m_bus.registerObject(QString::fromLatin1(ITEM_PATH), this, QDBusConnection::ExportAdaptors))
        return Err("the tray item's object could not be exported");
    if (!m_bus.registerObject(QString::fromLatin1(MENU_PATH), m_menu_object, QDBusConnection::ExportAdaptors)) {
        m_bus.unregisterObject(QString::fromLatin1(ITEM_PATH));
        return Err("the tray menu's object could not be exported");
    }
    if (!m_bus.registerService(m_service)) {
        m_bus.unregisterObject(QString::fromLatin1(MENU_PATH));
        m_bus.unregisterObject(QString::fromLatin1(ITEM_PATH));
        return Err("the tray item's bus name could not be taken: " + m_bus.lastError().message().toStdString());
    }
    m_exported = true;
    return {};
}

void StatusNotifierItem::register_with_watcher()
{
    if (!m_exported)
        return;
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(WATCHER_SERVICE), QString::fromLatin1(WATCHER_PATH),
        QString::fromLatin1(WATCHER_SERVICE), QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    // Nobody waits for the answer: a watcher that refuses leaves the desktop without the icon, as before.
    m_bus.asyncCall(call);
}

void StatusNotifierItem::set_icon(SniPixmaps icon, QString const& name)
{
    if (!name.isEmpty())
        icon.clear(); // named: the host loads the file, so the images need not travel with every change
    bool const same = name == m_icon_name && icon.size() == m_icon.size()
        && std::equal(icon.begin(), icon.end(), m_icon.begin(), [](SniPixmap const& a, SniPixmap const& b) {
               return a.width == b.width && a.height == b.height && a.argb == b.argb;
           });
    if (same)
        return;
    m_icon = std::move(icon);
    m_icon_name = name;
    emit icon_changed();
}

void StatusNotifierItem::set_tooltip(QString const& title)
{
    if (title == m_tooltip)
        return;
    m_tooltip = title;
    emit tooltip_changed();
}

void StatusNotifierItem::set_label(QString const& label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit label_changed(m_label, QString::fromLatin1(LABEL_GUIDE));
}

void StatusNotifierItem::set_menu(std::vector<MenuItem> const& items)
{
    m_menu = items;
    emit menu_changed(++m_menu_revision);
}

Result<void> StatusNotifierItem::take_launch_token(QString const& token)
{
    // A token names a launch in X11 messages and properties: no control character, and a length no desktop's
    // tokens come near.
    constexpr qsizetype MAX_TOKEN_LENGTH = 1024;
    if (token.isEmpty() || token.size() > MAX_TOKEN_LENGTH)
        return Err("the launch token is empty or longer than 1024 characters");
    if (std::any_of(token.begin(), token.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return Err("the launch token holds control characters");
    if (!m_launch_token.isEmpty())
        run_action({});
    m_launch_token = token;
    m_launch_token_claim.start();
    return {};
}

void StatusNotifierItem::run_action(std::function<void()> const& action)
{
    m_launch_token_claim.stop();
    QString const token = std::exchange(m_launch_token, {});
    std::function<void()> const run = m_closed ? std::function<void()>() : action;
    if (!token.isEmpty() && m_handlers.launch)
        m_handlers.launch(token, run);
    else if (run)
        run();
}

void StatusNotifierItem::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_exported) {
        run_action({});
        return;
    }
    // A call on the bus's own object comes back after everything the bus sent before it, and goes out after
    // everything sent before it: a round trip before draining collects the calls on their way, one after it sees
    // the answers out before the process ends.
    auto const round_trip = [this] {
        auto const ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
            QStringLiteral("Ping"));
        // An answer that does not come leaves nothing to do but go on.
        (void)m_bus.call(ping, QDBus::Block, CLOSE_WAIT_MS);
    };
    auto const drain = [this] {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(m_menu_object, QEvent::MetaCall);
    };
    // Without the item's name the host takes the item away and stops asking about it.
    m_bus.unregisterService(m_service);
    // The host's calls that follow the one that quit (the menu's closing) come a moment later: calls are answered
    // until none has come for CLOSE_QUIET_MS, for CLOSE_WAIT_MS at most. Qt D-Bus posts each call to the object it is
    // for, so answering them here leaves none to the bus's "no reply".
    m_menu_object->installEventFilter(this);
    installEventFilter(this);
    QElapsedTimer closing;
    closing.start();
    qint64 last_call = 0;
    while (closing.elapsed() - last_call < CLOSE_QUIET_MS && closing.elapsed() < CLOSE_WAIT_MS) {
        round_trip();
        unsigned const before = m_calls_while_closing;
        drain();
        if (m_calls_while_closing != before)
            last_call = closing.elapsed();
        else
            QThread::msleep(10);
    }
    // A call that comes later still gets an answer, an error the bus connection's own thread sends.
    m_bus.unregisterObject(QString::fromLatin1(MENU_PATH));
    m_bus.unregisterObject(QString::fromLatin1(ITEM_PATH));
    m_exported = false;
    round_trip();
    drain();
    run_action({});
    round_trip();
}

bool StatusNotifierItem::eventFilter(QObject* watched, QEvent* event)
{
    if (m_closed && event->type() == QEvent::MetaCall && (watched == this || watched == m_menu_object))
        ++m_calls_while_closing;
    return QObject::eventFilter(watched, event);
}

SniToolTip StatusNotifierItem::tooltip() const { return SniToolTip { {}, {}, m_tooltip, {} }; }

std::string StatusNotifierItem::menu_item_id(int entry) const
{
    return entry > 0 && has_menu_entry(entry) ? m_menu[size_t(entry - 1)].id : std::string();
}

bool StatusNotifierItem::has_menu_entry(int id) const { return id >= 0 && size_t(id) <= m_menu.size(); }

QVariantMap StatusNotifierItem::menu_properties(int id) const
{
    if (id == 0)
        return { { QStringLiteral("children-display"), QStringLiteral("submenu") } };
    if (!has_menu_entry(id))
        return {};
    MenuItem const& item = m_menu[size_t(id - 1)];
    if (item.separator)
        return { { QStringLiteral("type"), QStringLiteral("separator") } };
    return { { QStringLiteral("label"), QString::fromStdString(item.text) }, { QStringLiteral("enabled"), true },
        { QStringLiteral("visible"), true } };
}

DbusMenuLayout StatusNotifierItem::menu_layout() const
{
    DbusMenuLayout root { 0, menu_properties(0), {} };
    for (size_t i = 0; i < m_menu.size(); ++i)
        root.children.push_back(DbusMenuLayout { int(i + 1), menu_properties(int(i + 1)), {} });
    return root;
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item)
    , m_item(item)
{
    setAutoRelaySignals(false);
    connect(item, &StatusNotifierItem::icon_changed, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::tooltip_changed, this, &StatusNotifierItemAdaptor::NewToolTip);
}

LabelledStatusNotifierItemAdaptor::LabelledStatusNotifierItemAdaptor(StatusNotifierItem* item)
    : StatusNotifierItemAdaptor(item)
{
    connect(item, &StatusNotifierItem::label_changed, this, &LabelledStatusNotifierItemAdaptor::XAyatanaNewLabel);
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    m_item->run_action([&] {
        if (m_item->handlers().activate)
            m_item->handlers().activate(x, y);
    });
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    m_item->run_action([&] {
        if (m_item->handlers().secondary_activate)
            m_item->handlers().secondary_activate(x, y);
    });
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    m_item->run_action([&] {
        if (m_item->handlers().context_menu)
            m_item->handlers().context_menu(x, y);
    });
}

void StatusNotifierItemAdaptor::Scroll(int, QString const&) { }

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(QString const& token)
{
    auto const taken = m_item->take_launch_token(token);
    if (!taken && m_item->calledFromDBus())
        m_item->sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(taken.error()));
}

DbusMenuAdaptor::DbusMenuAdaptor(DbusMenuObject* menu_object, StatusNotifierItem* item)
    : QDBusAbstractAdaptor(menu_object)
    , m_object(menu_object)
    , m_item(item)
{
    setAutoRelaySignals(false);
    connect(item, &StatusNotifierItem::menu_changed, this, [this](uint revision) { emit LayoutUpdated(revision, 0); });
}

bool DbusMenuAdaptor::check_entry(int id)
{
    if (m_item->has_menu_entry(id))
        return true;
    if (m_object->calledFromDBus())
        m_object->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("the menu has no entry %1").arg(id));
    return false;
}

uint DbusMenuAdaptor::GetLayout(int parentId, int, QStringList const&, DbusMenuLayout& layout)
{
    if (!check_entry(parentId))
        return 0;
    // The menu is one level deep: any entry but the root has no children.
    if (parentId == 0)
        layout = m_item->menu_layout();
    else
        layout = DbusMenuLayout { parentId, m_item->menu_properties(parentId), {} };
    return m_item->menu_revision();
}

DbusMenuItemPropertiesList DbusMenuAdaptor::GetGroupProperties(QList<int> const& ids, QStringList const& names)
{
    DbusMenuItemPropertiesList answer;
    for (int id : ids) {
        if (!m_item->has_menu_entry(id))
            continue;
        QVariantMap properties = m_item->menu_properties(id);
        if (!names.isEmpty()) {
            for (auto it = properties.begin(); it != properties.end();)
                it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
        }
        answer.push_back({ id, properties });
    }
    return answer;
}

QDBusVariant DbusMenuAdaptor::GetProperty(int id, QString const& name)
{
    // An empty variant cannot travel: a missing entry or property is answered with an error.
    if (!check_entry(id))
        return QDBusVariant(QString());
    QVariant const value = m_item->menu_properties(id).value(name);
    if (!value.isValid()) {
        if (m_object->calledFromDBus())
            m_object->sendErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("the menu entry %1 has no property \"%2\"").arg(id).arg(name));
        return QDBusVariant(QString());
    }
    return QDBusVariant(value);
}

void DbusMenuAdaptor::Event(int id, QString const& eventId, QDBusVariant const&, uint)
{
    if (!check_entry(id) || eventId != QLatin1String("clicked"))
        return;
    std::string const item = m_item->menu_item_id(id);
    m_item->run_action([&] {
        if (!item.empty() && m_item->handlers().menu_item)
            m_item->handlers().menu_item(item);
    });
}

QList<int> DbusMenuAdaptor::EventGroup(DbusMenuEvents const& events)
{
    QList<int> unknown;
    for (DbusMenuEvent const& event : events) {
        if (m_item->has_menu_entry(event.id))
            Event(event.id, event.event_id, event.data, event.timestamp);
        else
            unknown.push_back(event.id);
    }
    return unknown;
}

bool DbusMenuAdaptor::AboutToShow(int id)
{
    (void)check_entry(id);
    return false;
}

QList<int> DbusMenuAdaptor::AboutToShowGroup(QList<int> const& ids, QList<int>& idErrors)
{
    for (int id : ids)
        if (!m_item->has_menu_entry(id))
            idErrors.push_back(id);
    return {};
}

} // namespace tindrel::framework
