#pragma once

#include "framework/app_handle.h"
#include "framework/autostart.h"
#include "framework/result.h"
#include "framework/serial_worker.h"
#include "framework/updater/updater.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tindrel::framework {

inline constexpr std::string_view FOCUS_CHANGED_EVENT = "framework:focus-changed";

// The program's own commands, which the pages call by name. The table lives with the program, above the framework.
class PageCommands {
public:
    virtual ~PageCommands() = default;
    // The worker thread the pages' calls of the command run on, by its name: the session database's, or the
    // notification server's, which may take up to the bus's time-out to answer; none for the main thread.
    virtual std::optional<std::string_view> worker_of(std::string_view name) const = 0;
    // Whether a call of the command on a worker answers a page that asks the same while it still waits: a query of
    // a slow peer is asked of it once, not once a request, and no request waits behind a queue of its own copies.
    virtual bool joins_waiting_call(std::string_view name) const = 0;
    // Runs the command on the calling thread: its answer as JSON text, or the error text the page's promise is
    // rejected with (a name outside the table included).
    virtual Result<std::string> run(
        AppHandle& app, std::string_view window_label, std::string_view name, Json const& args) const = 0;
};

// Answers the requests of every page: the program's commands by name, and the framework's own
// "framework:<name>" operations after checking them against the calling window's permission sets.
// The calling window is whichever window the request came through, never what the page says it is.
class PageRequests final {
public:
    // The launch-at-login service once it is registered; nullptr before.
    using AutostartSource = std::function<Autostart const*()>;

    PageRequests(AppHandle& app, std::shared_ptr<PageCommands const> commands, AutostartSource autostart)
        : m_app(app)
        , m_commands(std::move(commands))
        , m_autostart(std::move(autostart))
    {
    }

    // Gets the result as JSON text, or the error text the page's promise is rejected with; on the main thread.
    using Responder = std::function<void(Result<std::string>)>;

    // Ends the process after starting the installed program again; an error when it could not be started.
    using Restart = std::function<Result<void>()>;

    // Answers at once, except the commands that run on a worker and the updater's check and download.
    // A worker's commands run one after another on it, so a slow query, a locked file or a slow notification
    // server never holds up the main thread or another worker, and their answers come back to the main thread
    // in the order they were asked; the updater answers on the main thread when it is done. A request of a command
    // that joins a waiting call, with the same window and arguments as one not yet answered, gets that one's answer.
    // `respond` is called exactly once.
    void handle(std::string_view label, std::string_view operation, std::string_view args_json, Responder respond);

    // The updater and the process restart behind the update page; without them those operations fail.
    void set_updater(Updater* updater) { m_updater = updater; }
    void set_restart(Restart restart) { m_restart = std::move(restart); }

private:
    void run_on_worker(
        std::string_view worker_name, std::string_view label, std::string_view operation, Json args, Responder respond);
    Result<std::string> framework_operation(std::string_view label, std::string_view operation, Json const& args);
    Result<std::string> autostart(std::string_view operation);
    void updater_operation(std::string_view label, std::string_view operation, Json const& args, Responder respond);

    AppHandle& m_app;
    std::shared_ptr<PageCommands const> m_commands;
    AutostartSource m_autostart;
    // By name; each started with its first command.
    std::map<std::string, std::unique_ptr<SerialWorker>, std::less<>> m_workers;
    // The joinable calls asked of a worker and not yet answered, by window, command and arguments, each with every
    // page request it answers; only the main thread reads or changes it.
    using WaitingCalls = std::map<std::string, std::vector<Responder>, std::less<>>;
    std::shared_ptr<WaitingCalls> m_waiting { std::make_shared<WaitingCalls>() };
    Updater* m_updater { nullptr };
    Restart m_restart;
};

} // namespace tindrel::framework
