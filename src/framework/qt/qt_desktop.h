#pragma once

#include "framework/native_desktop.h"

#include <atomic>

namespace tindrel::framework {

// The AppKit stand-in on Qt: screens and pointer in AppKit coordinates (points, origin at the
// bottom-left of the primary display, y up), converted from Qt's top-down desktop here and only here.
class QtDesktop final : public NativeDesktop {
public:
    bool is_main_thread() const override;
    std::vector<Screen> screens() override;
    std::optional<Screen> main_screen() override;
    Point mouse_location() override;

    // FIXME: native panels (image, frame, level, alpha, click-through, mouse delivery) are not built yet;
    // this answers a panel that keeps its frame and visibility and draws nothing.
    std::unique_ptr<NativePanel> create_panel(PanelConfig const& config) override;

    // FIXME: mouse-down monitors are not built yet; the handlers are never called.
    MouseMonitorId add_global_mouse_down_monitor(std::function<void()> handler) override;
    MouseMonitorId add_local_mouse_down_monitor(std::function<void()> handler) override;
    void remove_monitor(MouseMonitorId id) override;

    std::vector<std::string> preferred_languages() override;

private:
    std::atomic<MouseMonitorId> m_next_monitor { 0 };
};

} // namespace tindrel::framework
