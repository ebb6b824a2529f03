/*
 * Teaches Qt D-Bus to carry the tray's pixmaps and tooltips and the menu's layouts, property
 * changes and events. Each type has a writer and a reader that take the same fields in the same
 * order, because that order is the wire format: change both together. The registration function at
 * the end makes these operators known to Qt and has to run before such values are sent or
 * received.
 */
#include "framework/qt/tray/dbus_tray_types.h"

#include <QDBusMetaType>

namespace tindrel::framework {

QDBusArgument& operator<<(QDBusArgument& argument, SniPixmap const& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument const& operator>>(QDBusArgument const& argument, SniPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    // Returns to the enclosing container, so that in a list of pixmaps the next read starts at the
    // next structure.
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, SniToolTip const& tooltip)
{
    argument.beginStructure();
    argument << tooltip.icon_name << tooltip.icon << tooltip.title << tooltip.body;
    argument.endStructure();
    return argument;
}

QDBusArgument const& operator>>(QDBusArgument const& argument, SniToolTip& tooltip)
{
    argument.beginStructure();
    argument >> tooltip.icon_name >> tooltip.icon >> tooltip.title >> tooltip.body;
    argument.endStructure();
    return argument;
}

// Writes a menu tree depth first. A D-Bus signature cannot contain itself, so a child travels as a
// variant and the array's type stays "av" at every depth.
QDBusArgument& operator<<(QDBusArgument& argument, DbusMenuLayout const& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The children are variants, each holding a layout of its own.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    // Marshalling the variant runs this operator again for the child. A root with two leaf
    // children writes an array of two variants, each holding a layout with an empty array.
    for (DbusMenuLayout const& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument const& operator>>(QDBusArgument const& argument, DbusMenuLayout& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // Children are appended below, so a reused layout would otherwise keep its old ones.
    layout.children.clear();
    argument.beginArray();
    // The end meant here is that of the current array, not of the whole message.
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // A structure inside a variant arrives still undecoded, as a QDBusArgument. The cast runs
        // this operator on it, and the recursion stops at a layout without children.
        layout.children.push_back(qdbus_cast<DbusMenuLayout>(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// One item's properties without its children, so unlike a layout this needs no recursion.
QDBusArgument& operator<<(QDBusArgument& argument, DbusMenuItemProperties const& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument const& operator>>(QDBusArgument const& argument, DbusMenuItemProperties& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, DbusMenuItemRemovedProperties const& item)
{
    argument.beginStructure();
    // Only names are sent, since a removed property has no value left.
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument const& operator>>(QDBusArgument const& argument, DbusMenuItemRemovedProperties& item)
{
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, DbusMenuEvent const& event)
{
    argument.beginStructure();
    argument << event.id << event.event_id << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

QDBusArgument const& operator>>(QDBusArgument const& argument, DbusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.event_id >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void register_dbus_tray_types()
{
    // The static's initializer runs once, even with several threads calling, so repeated calls
    // cost nothing more.
    static bool const registered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        // A list is registered as well as its element: Qt looks up each type separately and builds
        // the list's signature from the element's.
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DbusMenuLayout>();
        qDBusRegisterMetaType<DbusMenuItemProperties>();
        qDBusRegisterMetaType<DbusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DbusMenuItemRemovedProperties>();
        qDBusRegisterMetaType<DbusMenuItemRemovedPropertiesList>();
        qDBusRegisterMetaType<DbusMenuEvent>();
        qDBusRegisterMetaType<DbusMenuEvents>();
        // Slots and signals name the lists by these aliases.
        qRegisterMetaType<SniPixmaps>("tindrel::framework::SniPixmaps");
        qRegisterMetaType<DbusMenuItemPropertiesList>("tindrel::framework::DbusMenuItemPropertiesList");
        qRegisterMetaType<DbusMenuItemRemovedPropertiesList>("tindrel::framework::DbusMenuItemRemovedPropertiesList");
        qRegisterMetaType<DbusMenuEvents>("tindrel::framework::DbusMenuEvents");
        return true;
    }();
    (void)registered;
}

} // namespace tindrel::framework
