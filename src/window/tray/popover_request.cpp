#include "window/tray/popover_request.h"

#include <limits>

namespace tindrel::window::tray {

void show_popover_on_request(AppHandle& app, TrayServices const& services)
{
    auto popover = app.window(POPOVER_LABEL);
    if (!popover) {
        auto created = create_popover_window(app);
        if (!created)
            return;
        popover = std::move(*created);
        register_hide_popover_on_focus_loss(*popover, services);
    }

    // Without a tray the popover is an ordinary window where the user left it: it only comes to the front.
    if (popover->is_standalone()) {
        (void)popover->show();
        (void)popover->set_focus();
        return;
    }

    auto const visible = popover->is_visible();
    if (!visible || !*visible) {
        {
            // The focus-loss grace holds as after a click; a click position no click can be near keeps the next
            // click on the tray icon a plain toggle.
            auto show = services.last_popover_show->lock();
            if (!show.poisoned()) {
                double const nowhere = std::numeric_limits<double>::quiet_NaN();
                *show = PopoverShow { nowhere, nowhere, services.now() };
            }
        }
        place_popover_at_tray(app, *popover);
        (void)popover->set_always_on_top(true);
        (void)popover->show();
        watch_presses_around_popover(app.native_desktop(), *popover, services);
    }
    (void)popover->set_focus();
}

} // namespace tindrel::window::tray
