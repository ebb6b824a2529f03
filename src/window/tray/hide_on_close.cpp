#include "window/tray/hide_on_close.h"

namespace tindrel::window::tray {

void register_hide_on_close(AppHandle& app, std::string_view label)
{
    auto window = app.window(label);
    if (!window)
        return;
    // The window owns its handlers and lives as long as the program, so a plain reference is safe.
    Window& target = *window;
    target.on_window_event([&target](WindowEvent& event) {
        if (event.kind != WindowEventKind::CloseRequested)
            return;
        event.close_prevented = true;
        (void)target.hide(); // the close stays prevented even when hiding fails
    });
}

} // namespace tindrel::window::tray
