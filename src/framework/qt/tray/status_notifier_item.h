#pragma once

#include "framework/qt/tray/dbus_tray_types.h"
#include "framework/tray.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace tindrel::framework {

// The menu's exported object. Qt D-Bus keeps a call's context (its message, an error reply) on the object an
// adaptor belongs to, so that object is the one to inherit QDBusContext.
class DbusMenuObject final : public QObject, public QDBusContext {
    Q_OBJECT
public:
    using QObject::QObject;
};

// The program's own StatusNotifierItem (org.kde.StatusNotifierItem) with its menu as
// com.canonical.dbusmenu, exported on one bus connection. It carries an icon in several sizes, a
// tooltip and, where the host draws it beside the icon, the XAyatanaLabel. Main thread only.
// A host may hand over a launch token (ProvideXdgActivationToken) just before an activation or a menu item's click:
// that action runs through the `launch` handler with the token, and a token no action claims soon is ended alone.
class StatusNotifierItem final : public QObject, public QDBusContext {
    Q_OBJECT
public:
    static constexpr char const* ITEM_PATH = "/StatusNotifierItem";
    static constexpr char const* MENU_PATH = "/MenuBar";
    static constexpr char const* WATCHER_SERVICE = "org.kde.StatusNotifierWatcher";
    static constexpr char const* WATCHER_PATH = "/StatusNotifierWatcher";
    static constexpr char const* LABEL_GUIDE = "00:00";

    struct Handlers {
        std::function<void(int x, int y)> activate;
        std::function<void(int x, int y)> secondary_activate;
        std::function<void(int x, int y)> context_menu;
        std::function<void(std::string const& id)> menu_item;
        // Runs an action with the launch token the host handed over for it; an empty action only ends the launch.
        std::function<void(QString const& token, std::function<void()> const& action)> launch;
    };

    // Whether the item has the XAyatanaLabel properties and signal at all. Hosts of the AppIndicator extension
    // draw the label beside the icon; MATE's notification area draws an item that has the property as its label
    // alone, so there an empty label leaves nothing to see.
    enum class Label { Omitted, Exported };

    // How long a handed-over token waits for its action: the host sends the action right after the token.
    static constexpr int LAUNCH_TOKEN_CLAIM_MS = 2000;

    StatusNotifierItem(QDBusConnection bus, QString id, QString title, Handlers handlers, Label label);
    ~StatusNotifierItem() override;

    // Takes a service name of its own and exports the item and the menu; answers the bus's error.
    Result<void> export_on_bus();
    // Asks the watcher to show the item (again, after a watcher restarts).
    void register_with_watcher();
    QString service_name() const { return m_service; }

    // The icon by its images, or by its name in the theme folder (the images then go empty); a signal only when
    // either changed.
    void set_icon(SniPixmaps icon, QString const& name = {});
    // The folder the icon names are looked up in first; set before the item registers, never changed after.
    void set_icon_theme_path(QString const& path) { m_icon_theme_path = path; }
    void set_tooltip(QString const& title);
    void set_label(QString const& label);
    void set_menu(std::vector<MenuItem> const& items);

    // What the adaptors answer.
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    SniPixmaps const& icon() const { return m_icon; }
    QString icon_name() const { return m_icon_name; }
    QString icon_theme_path() const { return m_icon_theme_path; }
    SniToolTip tooltip() const;
    QString label() const { return m_label; }
    DbusMenuLayout menu_layout() const;
    uint menu_revision() const { return m_menu_revision; }
    QVariantMap menu_properties(int id) const;
    bool has_menu_entry(int id) const;
    // The item id of a menu entry; empty for the root, a separator and unknown entries.
    std::string menu_item_id(int entry) const;
    Handlers const& handlers() const { return m_handlers; }

    // Keeps the host's launch token for the action that follows; a token still waiting is ended first. A token that
    // is empty, too long or holds control characters is refused.
    Result<void> take_launch_token(QString const& token);
    // Runs an activation or a menu item's action, with the waiting launch token if there is one. Once the item is
    // closed, only the token goes on, to have its launch ended.
    void run_action(std::function<void()> const& action);
    // Ends the launch whose token waits for its action (when the host that handed it over has gone).
    void end_waiting_launch() { run_action({}); }
    // Before the program exits: answers the host's calls (running no action any more) until none has come for
    // CLOSE_QUIET_MS, hands a waiting launch token on to be ended, and returns once every answer has left for the bus;
    // CLOSE_WAIT_MS at most, and as long again for a bus that does not answer.
    void close();

    static constexpr int CLOSE_QUIET_MS = 100;
    static constexpr int CLOSE_WAIT_MS = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void icon_changed();
    void tooltip_changed();
    void label_changed(QString const& label, QString const& guide);
    void menu_changed(uint revision);

private:
    QDBusConnection m_bus;
    QString m_id;
    QString m_title;
    QString m_service;
    Handlers m_handlers;
    SniPixmaps m_icon;
    QString m_icon_name;
    QString m_icon_theme_path;
    QString m_tooltip;
    QString m_label;
    std::vector<MenuItem> m_menu;
    uint m_menu_revision { 1 };
    DbusMenuObject* m_menu_object { nullptr };
    bool m_exported { false };
    QString m_launch_token;
    QTimer m_launch_token_claim;
    bool m_closed { false };
    unsigned m_calls_while_closing { 0 };
};

// org.kde.StatusNotifierItem on the item's object.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ window_id)
    Q_PROPERTY(QString IconName READ icon_name)
    Q_PROPERTY(tindrel::framework::SniPixmaps IconPixmap READ icon_pixmap)
    Q_PROPERTY(QString OverlayIconName READ empty_name)
    Q_PROPERTY(tindrel::framework::SniPixmaps OverlayIconPixmap READ no_pixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty_name)
    Q_PROPERTY(tindrel::framework::SniPixmaps AttentionIconPixmap READ no_pixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty_name)
    Q_PROPERTY(QString IconThemePath READ icon_theme_path)
    Q_PROPERTY(tindrel::framework::SniToolTip ToolTip READ tooltip)
    Q_PROPERTY(bool ItemIsMenu READ item_is_menu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString IconAccessibleDesc READ accessible_desc)
    Q_PROPERTY(QString AttentionAccessibleDesc READ accessible_desc)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ ordering_index)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int window_id() const { return 0; }
    QString empty_name() const { return {}; }
    QString icon_name() const { return m_item->icon_name(); }
    QString icon_theme_path() const { return m_item->icon_theme_path(); }
    SniPixmaps icon_pixmap() const { return m_item->icon(); }
    SniPixmaps no_pixmaps() const { return {}; }
    SniToolTip tooltip() const { return m_item->tooltip(); }
    bool item_is_menu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QString::fromLatin1(StatusNotifierItem::MENU_PATH)); }
    // The icon says what the program is; the time it shows goes to the tooltip and the label, which have
    // signals of their own, so a new time does not make the host read the icon again.
    QString accessible_desc() const { return m_item->title(); }
    uint ordering_index() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, QString const& orientation);
    void ProvideXdgActivationToken(QString const& token);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(QString const& status);

protected:
    StatusNotifierItem* m_item;
};

// The same interface with the label and its signal, for hosts that draw the label beside the icon.
class LabelledStatusNotifierItemAdaptor final : public StatusNotifierItemAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ label_guide)
public:
    explicit LabelledStatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString label() const { return m_item->label(); }
    QString label_guide() const { return QString::fromLatin1(StatusNotifierItem::LABEL_GUIDE); }

signals:
    void XAyatanaNewLabel(QString const& label, QString const& guide);
};

// com.canonical.dbusmenu on the menu's object: one level of entries under the root 0, entry n + 1 for
// the nth item of the menu. A call about an entry or a property that does not exist gets an error reply.
class DbusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ text_direction)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ icon_theme_path)
public:
    DbusMenuAdaptor(DbusMenuObject* menu_object, StatusNotifierItem* item);

    uint version() const { return 3; }
    QString text_direction() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList icon_theme_path() const { return {}; }

public slots:
    uint GetLayout(
        int parentId, int recursionDepth, QStringList const& propertyNames, tindrel::framework::DbusMenuLayout& layout);
    tindrel::framework::DbusMenuItemPropertiesList GetGroupProperties(
        QList<int> const& ids, QStringList const& propertyNames);
    QDBusVariant GetProperty(int id, QString const& name);
    void Event(int id, QString const& eventId, QDBusVariant const& data, uint timestamp);
    QList<int> EventGroup(tindrel::framework::DbusMenuEvents const& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(QList<int> const& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(tindrel::framework::DbusMenuItemPropertiesList const& updatedProps,
        tindrel::framework::DbusMenuItemRemovedPropertiesList const& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Answers whether the entry exists; when it does not, the call gets an error reply instead of its answer.
    bool check_entry(int id);

    DbusMenuObject* m_object;
    StatusNotifierItem* m_item;
};

} // namespace tindrel::framework
