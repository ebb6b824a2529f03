#pragma once

#include "context/tray_declaration.h"
#include "framework/tray.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace tindrel::framework {

// The status-area icon on QSystemTrayIcon: a StatusNotifierItem where the desktop runs a watcher for
// them, else an XEmbed icon in the tray of the panel. Main thread only.
//
// On XEmbed the icon is a small window of Qt's; presses and releases on it are read from there, so
// the click handler gets both with the pointer's position. A StatusNotifierItem host only reports an
// activation, which is delivered as a press and a release at the pointer. The menu opens on the right
// button (by Qt or the host) and on the middle button (here); a left click never opens it.
class QtTray final : public QObject, public Tray {
    Q_OBJECT
public:
    // Whether this desktop can show the icon now, or will once a tray appears (an X11 tray manager is
    // followed by Qt, so the icon shows as soon as the panel starts).
    static bool desktop_has_tray();

    static std::shared_ptr<QtTray> create(context::TrayDeclaration const& declaration);
    ~QtTray() override;

    Result<void> set_icon(RgbaFrame const& icon) override;
    Result<void> set_title(std::optional<std::string> const& title) override;
    Result<void> set_menu(std::vector<MenuItem> const& items) override;
    void on_menu_event(std::function<void(std::string const& id)> handler) override;
    void on_tray_event(std::function<void(TrayEvent const&)> handler) override;

    // Linux trays have no title beside the icon: it is kept, and shown as the tooltip when not empty.
    std::optional<std::string> const& title() const { return m_title; }
    QSystemTrayIcon& icon() { return *m_icon; }
    QMenu* menu() const { return m_menu.get(); }

    // The object name of Qt's XEmbed icon window, whose mouse events are the tray's clicks.
    static constexpr char const* XEMBED_ICON_OBJECT_NAME = "QSystemTrayIconSys";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit QtTray(context::TrayDeclaration const& declaration);
    void activated(QSystemTrayIcon::ActivationReason reason);
    void deliver(TrayEvent const& event);
    void open_menu_at_pointer();
    TrayEvent event_at(QPointF global_logical) const;

    QSystemTrayIcon* m_icon { nullptr };
    std::unique_ptr<QMenu> m_menu;
    QString m_default_tooltip;
    std::optional<std::string> m_title;
    RgbaFrame m_shown_icon;
    bool m_saw_xembed_events { false };
    std::function<void(std::string const&)> m_menu_handler;
    std::function<void(TrayEvent const&)> m_tray_handler;
};

} // namespace tindrel::framework
