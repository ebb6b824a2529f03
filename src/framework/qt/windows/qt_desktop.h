#pragma once

// Windows and the AppKit stand-in on X11: web-view windows, native panels, screens, the pointer and press watchers.
// Uses the framework's interfaces, and the web folder's page bridge for the web-view windows.

#include "framework/native_desktop.h"
#include "framework/qt/windows/qt_mouse_monitors.h"


namespace tindrel::framework {

// The AppKit stand-in on Qt: screens and pointer in AppKit coordinates (points, origin at the
// bottom-left of the primary display, y up), converted from Qt's top-down desktop here and only here.
class QtDesktop final : public NativeDesktop {
public:
    bool is_main_thread() const override;
    std::vector<Screen> screens() override;
    std::optional<Screen> main_screen() override;
    Point mouse_location() override;

    std::unique_ptr<NativePanel> create_panel(PanelConfig const& config) override;

    MouseMonitorId add_global_mouse_down_monitor(std::function<void()> handler) override;
    MouseMonitorId add_local_mouse_down_monitor(std::function<void()> handler) override;
    MouseMonitorId add_local_mouse_down_monitor_with_window(std::function<void(NativeWindowNumber)> handler) override;
    void remove_monitor(MouseMonitorId id) override;

    std::vector<std::string> preferred_languages() override;

private:
    QtMouseMonitors m_monitors;
};

} // namespace tindrel::framework
