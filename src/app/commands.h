#pragma once

#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/result.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tindrel::app {

// One call from a page: the command's name, its JSON arguments, the calling window's label, and the
// responder that answers the page exactly once.
struct CommandCall {
    std::string_view name;
    Json const& args;
    std::string_view window_label;
    std::function<void(Result<Json>)> respond;
};

// Runs the named command and answers through `respond`. Answers false, without responding, when the
// name is none of the 27 commands (compared exactly, case included).
bool dispatch_command(AppHandle& app, CommandCall const& call);

// The worker thread the page's calls of the named command run on: "tindrel-data" for the commands that read or
// write the session database, "tindrel-notify" for those that ask the notification server; none for the rest,
// which answer on the main thread.
std::optional<std::string_view> command_worker(std::string_view name);

// Whether a page's call of the named command joins the same call still waiting on its worker: the notification
// status, which a server that never answers holds for the bus's whole time-out (25 s). Asked again at each focus
// change and each opening of its tab, it would otherwise queue one such wait behind another.
bool command_joins_waiting_call(std::string_view name);

// What the page receives for a name outside the table.
std::string command_not_found(std::string_view name);

// The 27 command names, in the table's order.
std::span<std::string_view const> command_names();

} // namespace tindrel::app
