#pragma once

// The tray on Linux desktops: a StatusNotifierItem with its menu where a watcher runs, else an XEmbed icon.
// Uses the framework's tray interface and the tray declaration; nothing of the other Qt folders.

#include "context/tray_declaration.h"
#include "framework/qt/tray/status_notifier_item.h"
#include "framework/qt/tray/tray_icon_files.h"
#include "framework/tray.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QDBusServiceWatcher;

namespace tindrel::framework {

// The status-area icon. Where a StatusNotifierWatcher runs on the session bus, the icon is the
// program's own StatusNotifierItem: the square pet, the countdown as its label, a dbusmenu menu.
// Elsewhere it is an XEmbed icon (QSystemTrayIcon) showing the square icon with the time inside.
// Without either it waits, host None, and docks as soon as a watcher or an XEmbed tray appears.
// Main thread only.
//
// On XEmbed the icon is a small window of Qt's; presses and releases on it are read from there, so
// the click handler gets both with the pointer's position. A StatusNotifierItem host only reports an
// activation at a point, which is delivered as a press and a release there. The menu opens on the
// right button (by Qt or the host) and on the middle button (here); a left click never opens it.
class QtTray final : public QObject, public Tray {
    Q_OBJECT
public:
    // Whether a tray can show the icon on this desktop now or later: an X11 display (whose tray
    // manager may start later) or a StatusNotifierWatcher on the session bus.
    static bool desktop_has_tray();

    static std::shared_ptr<QtTray> create(
        context::TrayDeclaration const& declaration, QDBusConnection bus = QDBusConnection::sessionBus());
    ~QtTray() override;

    Result<void> set_icon(RgbaFrame const& icon) override;
    Result<void> set_title(std::optional<std::string> const& title) override;
    Result<void> set_menu(std::vector<MenuItem> const& items) override;
    void on_menu_event(std::function<void(std::string const& id)> handler) override;
    void on_tray_event(std::function<void(TrayEvent const&)> handler) override;
    void set_look(TrayLook look) override;
    TrayHost host() const override { return m_host; }
    void on_host_changed(std::function<void(TrayHost)> handler) override;
    std::optional<TrayEvent> icon_position() const override;
    // Who runs an action for which the host handed over a launch token (the windows' side, which knows what the
    // action showed); without one the action runs and the token is dropped.
    void on_launch_token(std::function<void(QString const& token, std::function<void()> const& action)> runner);
    // Before the program exits: the item answers the host's calls so far and hands a waiting launch token to the
    // runner, to be ended; it runs no action after this.
    void close_before_exit();

    // Linux trays have no title beside the icon: it is kept, and shown as the tooltip when not empty.
    std::optional<std::string> const& title() const { return m_title; }
    // The XEmbed icon; present unless the item is on a StatusNotifierWatcher.
    QSystemTrayIcon& icon() { return *m_icon; }
    QSystemTrayIcon* xembed_icon() const { return m_icon; }
    StatusNotifierItem* status_notifier_item() const { return m_item.get(); }
    QMenu* menu() const { return m_menu.get(); }

    // Whether the desktop's StatusNotifier hosts draw the label beside the icon; only there does the item have
    // the label at all. Where they do not (or the desktop is unknown), the time goes into the icon as on XEmbed.
    static bool hosts_draw_labels();
    // Whether the item names its square icon's frames (files in a theme folder of its own) instead of sending their
    // pixels with every change: where the hosts cache icons by name (GNOME's AppIndicator extension, Unity and
    // Budgie: the hosts that draw the label) and a runtime directory holds the files.
    static bool hosts_cache_icon_names();
    // Whether the desktop's StatusNotifier hosts give the screen point of a click. MATE's notification area
    // (1.26, 1.27) gives it relative to its own applet window: a click on an icon at the screen's right end
    // arrives as 0, 24. There the pointer, which is on the icon, says where the click was.
    static bool hosts_report_screen_points();

    // The object name of Qt's XEmbed icon window, whose mouse events are the tray's clicks.
    static constexpr char const* XEMBED_ICON_OBJECT_NAME = "QSystemTrayIconSys";
    // The sizes of the item's icon: the slots of 16 to 24 pixels that panels use, and 32, 44 and 48 for scale 2.
    static constexpr int ITEM_ICON_SIZES[] = { 16, 18, 20, 22, 24, 32, 44, 48 };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QtTray(context::TrayDeclaration const& declaration, QDBusConnection bus);
    bool watcher_running() const;
    void use_status_notifier_item();
    void use_xembed();
    void watcher_gone();
    void poll_xembed_tray();
    void set_host(TrayHost host);
    void show_look();
    double xembed_slot_scale() const;
    void show_icon_frame(RgbaFrame const& frame);
    void activated(QSystemTrayIcon::ActivationReason reason);
    void deliver(TrayEvent const& event);
    void deliver_click(MouseButton button, TrayEvent event);
    void open_menu_at(QPoint logical);
    TrayEvent event_at(QPointF global_logical) const;
    TrayEvent event_at_physical(int x, int y);

    QDBusConnection m_bus;
    QString m_default_tooltip;
    RgbaFrame m_declared_icon;
    TrayHost m_host { TrayHost::None };
    QSystemTrayIcon* m_icon { nullptr };
    std::unique_ptr<StatusNotifierItem> m_item;
    // The square icon's frames as files, where the item's hosts take icon names; made with the first such item.
    std::unique_ptr<TrayIconFiles> m_icon_files;
    QDBusServiceWatcher* m_watcher_watch { nullptr };
    QTimer m_xembed_poll;
    QTimer m_watcher_grace;
    std::unique_ptr<QMenu> m_menu;
    std::vector<MenuItem> m_menu_items;
    std::optional<std::string> m_title;
    std::optional<TrayLook> m_look;
    RgbaFrame m_wide_icon;
    RgbaFrame m_shown_icon;
    // The XEmbed slot's size in logical pixels, from the icon window's resizes: asking the window for its
    // geometry is a round trip to the X server, too dear for every frame.
    QSize m_xembed_slot;
    // The position the item's host gave with its last activation; cleared with every new item.
    std::optional<TrayEvent> m_host_position;
    bool m_saw_xembed_events { false };
    std::function<void(std::string const&)> m_menu_handler;
    std::function<void(TrayEvent const&)> m_tray_handler;
    std::function<void(TrayHost)> m_host_handler;
    std::function<void(QString const&, std::function<void()> const&)> m_launch_runner;
};

} // namespace tindrel::framework
