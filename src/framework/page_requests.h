#pragma once

#include "framework/app_handle.h"
#include "framework/autostart.h"
#include "framework/result.h"
#include "framework/serial_worker.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tindrel::framework {

inline constexpr std::string_view FOCUS_CHANGED_EVENT = "framework:focus-changed";

// Answers the requests of every page: the program's commands by name, and the framework's own
// "framework:<name>" operations after checking them against the calling window's permission sets.
// The calling window is whichever window the request came through, never what the page says it is.
class PageRequests final {
public:
    // The launch-at-login service once it is registered; nullptr before.
    using AutostartSource = std::function<Autostart const*()>;

    PageRequests(AppHandle& app, AutostartSource autostart)
        : m_app(app)
        , m_autostart(std::move(autostart))
    {
    }

    // Gets the result as JSON text, or the error text the page's promise is rejected with; on the main thread.
    using Responder = std::function<void(Result<std::string>)>;

    // Answers at once, except the commands that touch the database: those run one after another on the
    // database worker, so a slow query or a locked file never holds up the main thread, and their answers
    // come back to the main thread in the order they were asked.
    void handle(std::string_view label, std::string_view operation, std::string_view args_json, Responder respond);

private:
    void run_on_database_worker(std::string_view label, std::string_view operation, Json args, Responder respond);
    Result<std::string> framework_operation(std::string_view label, std::string_view operation, Json const& args);
    Result<std::string> autostart(std::string_view operation);

    AppHandle& m_app;
    AutostartSource m_autostart;
    // Started with the first database command.
    std::unique_ptr<SerialWorker> m_database_worker;
};

} // namespace tindrel::framework
