#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace tindrel::framework {

// The D-Bus types of a StatusNotifierItem and its com.canonical.dbusmenu menu.

// One icon image: width, height and ARGB32 pixels in network byte order ("(iiay)").
struct SniPixmap {
    int width { 0 };
    int height { 0 };
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

// The tooltip: icon name, icon images, title and body ("(sa(iiay)ss)").
struct SniToolTip {
    QString icon_name;
    SniPixmaps icon;
    QString title;
    QString body;
};

// A menu entry with its children ("(ia{sv}av)"; each child is a variant holding the same structure).
struct DbusMenuLayout {
    int id { 0 };
    QVariantMap properties;
    QList<DbusMenuLayout> children;
};

// An entry's properties ("(ia{sv})") and the names of those removed ("(ias)").
struct DbusMenuItemProperties {
    int id { 0 };
    QVariantMap properties;
};
using DbusMenuItemPropertiesList = QList<DbusMenuItemProperties>;
struct DbusMenuItemRemovedProperties {
    int id { 0 };
    QStringList names;
};
using DbusMenuItemRemovedPropertiesList = QList<DbusMenuItemRemovedProperties>;

// One event of a group ("(isvu)").
struct DbusMenuEvent {
    int id { 0 };
    QString event_id;
    QDBusVariant data;
    uint timestamp { 0 };
};
using DbusMenuEvents = QList<DbusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, SniPixmap const& pixmap);
QDBusArgument const& operator>>(QDBusArgument const& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, SniToolTip const& tooltip);
QDBusArgument const& operator>>(QDBusArgument const& argument, SniToolTip& tooltip);
QDBusArgument& operator<<(QDBusArgument& argument, DbusMenuLayout const& layout);
QDBusArgument const& operator>>(QDBusArgument const& argument, DbusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, DbusMenuItemProperties const& item);
QDBusArgument const& operator>>(QDBusArgument const& argument, DbusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, DbusMenuItemRemovedProperties const& item);
QDBusArgument const& operator>>(QDBusArgument const& argument, DbusMenuItemRemovedProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, DbusMenuEvent const& event);
QDBusArgument const& operator>>(QDBusArgument const& argument, DbusMenuEvent& event);

// Registers every type above with Qt D-Bus; safe to call more than once.
void register_dbus_tray_types();

} // namespace tindrel::framework

Q_DECLARE_METATYPE(tindrel::framework::SniPixmap)
Q_DECLARE_METATYPE(tindrel::framework::SniToolTip)
Q_DECLARE_METATYPE(tindrel::framework::DbusMenuLayout)
Q_DECLARE_METATYPE(tindrel::framework::DbusMenuItemProperties)
Q_DECLARE_METATYPE(tindrel::framework::DbusMenuItemRemovedProperties)
Q_DECLARE_METATYPE(tindrel::framework::DbusMenuEvent)
