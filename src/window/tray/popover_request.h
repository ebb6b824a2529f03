#pragma once

// The popover shown at the request of a second start of the program, instead of a second program.

#include "framework/app_handle.h"
#include "window/tray/tray.h"

namespace tindrel::window::tray {

// Shows the popover (built on first use) in front and focused, placed where the tray last knew its icon to be (else
// at the panel's corner that holds the tray); a popover already shown stays and takes the focus. A second start and
// the tray menu's first item open it so. Main thread only; failures are dropped, as they are for a click.
void show_popover_on_request(AppHandle& app, TrayServices const& services);

} // namespace tindrel::window::tray
