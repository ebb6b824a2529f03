#pragma once

// The command table as the framework's page requests reach it: a page's call by name runs the command and its
// answer goes back as JSON text. Uses the table of commands.h.

#include "framework/page_requests.h"

#include <memory>

namespace tindrel::app {

// The commands of the table, for the pages; one object serves every window.
std::shared_ptr<framework::PageCommands const> page_commands();

} // namespace tindrel::app
