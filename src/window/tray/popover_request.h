#pragma once

// The popover shown at the request of a second start of the program, instead of a second program.

#include "framework/app_handle.h"
#include "window/tray/tray.h"

namespace tindrel::window::tray {

// Shows the popover (built on first use) at the top of the screen under the pointer, in front and focused, as a
// click on the tray icon would; a popover already shown stays and takes the focus. Main thread only; failures are
// dropped, as they are for a click.
void show_popover_on_request(AppHandle& app, TrayServices const& services);

} // namespace tindrel::window::tray
