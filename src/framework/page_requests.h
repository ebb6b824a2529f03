#pragma once

#include "framework/app_handle.h"
#include "framework/autostart.h"
#include "framework/result.h"
#include "framework/updater/updater.h"

#include <functional>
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

    using Reply = std::function<void(Result<std::string>)>;
    // Ends the process after starting the installed program again; an error when it could not be started.
    using Restart = std::function<Result<void>()>;

    // The result as JSON text, or the error text the page's promise is rejected with.
    Result<std::string> handle(std::string_view label, std::string_view operation, std::string_view args_json);

    // The same, for every request: the updater's check and download answer later (on the main thread),
    // everything else at once. `reply` is called exactly once.
    void handle_async(std::string_view label, std::string_view operation, std::string_view args_json, Reply reply);

    // The updater and the process restart behind the update page; without them those operations fail.
    void set_updater(Updater* updater) { m_updater = updater; }
    void set_restart(Restart restart) { m_restart = std::move(restart); }

private:
    Result<std::string> framework_operation(std::string_view label, std::string_view operation, Json const& args);
    Result<std::string> autostart(std::string_view operation);

    Result<Json> parse_args(std::string_view operation, std::string_view args_json);
    void updater_operation(std::string_view label, std::string_view operation, Json const& args, Reply reply);

    AppHandle& m_app;
    AutostartSource m_autostart;
    Updater* m_updater { nullptr };
    Restart m_restart;
};

} // namespace tindrel::framework
