/*
 * Parses the JSON arguments of a page's request and routes it by name. Framework operations pass a
 * permission check, then go to the updater or are answered on the spot; other names run as program
 * commands, on the calling thread or on a named worker. A worker's answer is posted back through
 * the app handle, so the table of waiting calls is used on the main thread alone and needs no
 * lock. Operations that return no value answer with the JSON text null.
 */
#include "framework/page_requests.h"

#include "context/identity.h"
#include "context/permissions.h"

#include "framework/diagnostics.h"
#include "framework/text.h"

namespace tindrel::framework {

namespace {

std::string not_available_yet(std::string_view operation) { return format_text("{} is not available yet", operation); }

// Copying and writing out JSON recurse once a level, so a page's deeply nested arguments could overflow the
// main thread's stack; no command or operation takes anything close to this.
constexpr int MAX_ARGS_DEPTH = 64;

} // namespace

void PageRequests::handle(
    std::string_view label, std::string_view operation, std::string_view args_json, Responder respond)
{
    bool too_deep = false;
    // Past the limit every value is dropped while it is read, so nothing deep is ever built.
    auto const limit_depth = [&too_deep](int depth, Json::parse_event_t event, Json&) {
        // The outermost object or array arrives with depth 0, so 64 nested levels arrive as 0 to
        // 63 and pass; the 65th arrives as 64 and sets the flag.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            && depth >= MAX_ARGS_DEPTH)
            too_deep = true;
        return !too_deep;
    };
    Json args = Json::parse(args_json, limit_depth, false);
    // Tested before is_discarded, since the dropped values can leave a discarded result that would
    // then be reported as invalid JSON.
    if (too_deep)
        return respond(
            Err(format_text("the arguments of {} are nested more than {} levels deep", operation, MAX_ARGS_DEPTH)));
    if (args.is_discarded())
        return respond(Err(format_text("the arguments of {} are not valid JSON", operation)));

    if (operation.starts_with(context::FRAMEWORK_OPERATION_PREFIX)) {
        // Comes ahead of both framework paths, so the branches behind it make no permission check
        // of their own; a new path has to stay below it.
        if (auto allowed = context::check_framework_permission(label, operation, args); !allowed)
            return respond(Err(allowed.error()));
        if (operation == context::OP_UPDATER_CHECK || operation == context::OP_UPDATER_DOWNLOAD_AND_INSTALL)
            return updater_operation(label, operation, args, std::move(respond));
        return respond(framework_operation(label, operation, args));
    }
    if (auto worker = m_commands->worker_of(operation))
        return run_on_worker(*worker, label, operation, std::move(args), std::move(respond));
    respond(m_commands->run(m_app, label, operation, args));
}

void PageRequests::run_on_worker(
    std::string_view worker_name, std::string_view label, std::string_view operation, Json args, Responder respond)
{
    // The queued job holds this shared handle, which keeps the app object alive until the job has
    // run. It is null when no shared_ptr owns the app.
    auto app = m_app.weak_from_this().lock();
    auto worker = m_workers.find(worker_name);
    // A failed start stores nothing, so the next command for this worker tries again.
    if (worker == m_workers.end() && app) {
        if (auto started = SerialWorker::start(std::string(worker_name)); started)
            worker = m_workers.emplace(std::string(worker_name), std::move(*started)).first;
        else
            print_error_line(started.error());
    }
    // Without a shared handle or a thread the command runs here, as any other does.
    if (worker == m_workers.end() || !app)
        return respond(m_commands->run(m_app, label, operation, args));
    if (m_commands->joins_waiting_call(operation)) {
        // Arguments are compared as written-out text with their key order kept: {"a":1,"b":2} and
        // {"b":2,"a":1} make different keys and do not join, while spacing makes no difference.
        std::string key = std::string(label) + '\n' + std::string(operation) + '\n' + args.dump();
        if (auto waiting = m_waiting->find(key); waiting != m_waiting->end())
            return waiting->second.push_back(std::move(respond));
        // The empty list marks the call as waiting. The request that began it is not in the list;
        // the wrapper below keeps it as `first`.
        m_waiting->emplace(key, std::vector<Responder> {});
        // Every request that joined meanwhile gets the same answer, after the one that asked.
        respond = [waiting = m_waiting, key, first = std::move(respond)](Result<std::string> answer) {
            // The entry is taken out before any responder runs, so a responder that asks the same
            // again starts a fresh call and cannot change the list being walked.
            std::vector<Responder> joined;
            if (auto found = waiting->find(key); found != waiting->end()) {
                joined = std::move(found->second);
                waiting->erase(found);
            }
            first(answer);
            for (auto& one : joined)
                one(answer);
        };
    }
    // The job runs after this call has returned, so it owns copies of the strings behind the
    // views.
    worker->second->run([app, commands = m_commands, label = std::string(label), operation = std::string(operation),
                            args = std::move(args), respond = std::move(respond)]() mutable {
        auto answer = commands->run(*app, label, operation, args);
        // The loop is gone only when the program ends, and its pages with it: the answer has nobody to reach.
        (void)app->post(
            [respond = std::move(respond), answer = std::move(answer)]() mutable { respond(std::move(answer)); });
    });
}

void PageRequests::updater_operation(
    std::string_view label, std::string_view operation, Json const& args, Responder respond)
{
    if (!m_updater) {
        respond(Err("the updater is not set up"));
        return;
    }
    auto answer = [respond = std::move(respond)](Result<Json> result) {
        if (!result)
            respond(Err(result.error()));
        else
            respond(result->dump());
    };
    if (operation == context::OP_UPDATER_CHECK) {
        m_updater->check(std::move(answer));
        return;
    }
    // A missing rid stays empty and is passed on that way; 7 is taken, while "7" and 7.0 are
    // refused.
    std::optional<int64_t> rid;
    if (args.is_object() && args.contains("rid")) {
        if (!args["rid"].is_number_integer()) {
            answer(Err(format_text("{} needs `rid` as a whole number", operation)));
            return;
        }
        rid = args["rid"].get<int64_t>();
    }
    // Progress goes to the window that asked, before the answer.
    auto progress = [this, target = std::string(label)](Json const& event) {
        (void)m_app.emit_to(target, UPDATER_PROGRESS_EVENT, event); // a lost progress report changes no outcome
    };
    m_updater->download_and_install(rid, std::move(progress), std::move(answer));
}

Result<std::string> PageRequests::framework_operation(
    std::string_view label, std::string_view operation, Json const& args)
{
    (void)label;
    if (operation == context::OP_EMIT) {
        // The order of the tests matters: reading a key of a const JSON object requires the key to
        // exist, and get_ref requires a string.
        if (!args.is_object() || !args.contains("event") || !args["event"].is_string()
            || args["event"].get_ref<std::string const&>().empty())
            return Err(format_text("{} needs an event name", operation));
        Json const payload = args.contains("payload") ? args["payload"] : Json(nullptr);
        if (auto emitted = m_app.emit_all(args["event"].get<std::string>(), payload); !emitted)
            return Err(emitted.error());
        return std::string("null");
    }
    if (operation == context::OP_APP_VERSION)
        return Json(context::VERSION_TEXT).dump();
    if (operation == context::OP_UPDATER_IS_CONFIGURED) {
        if (!m_updater)
            return Err("the updater is not set up");
        return Json(m_updater->has_update_host()).dump();
    }
    if (operation == context::OP_AUTOSTART_IS_ENABLED || operation == context::OP_AUTOSTART_ENABLE
        || operation == context::OP_AUTOSTART_DISABLE)
        return autostart(operation);
    if (operation == context::OP_OPEN_URL) {
        // The one allowed URL names macOS's notification settings; Linux has no such per-program pane.
        return Err(format_text("{} cannot be opened on Linux: there is no notification settings pane for a single "
                               "program; use your desktop's notification settings",
            args["url"].get<std::string>()));
    }
    if (operation == context::OP_PROCESS_RESTART) {
        if (!m_restart)
            return Err("Failed to restart: the process restart is not set up");
        if (auto restarted = m_restart(); !restarted)
            return Err(restarted.error());
        return std::string("null");
    }
    // Reached by an operation that was permitted but has no branch above.
    return Err(not_available_yet(operation));
}

Result<std::string> PageRequests::autostart(std::string_view operation)
{
    // Asked on each call, since the source gives nullptr until the service is registered.
    Autostart const* service = m_autostart ? m_autostart() : nullptr;
    if (!service)
        return Err("launch at login is not set up");
    if (operation == context::OP_AUTOSTART_IS_ENABLED) {
        auto enabled = service->is_enabled();
        if (!enabled)
            return Err(enabled.error());
        return Json(*enabled).dump();
    }
    // Anything other than enable ends in disable here, so a further operation sent to this method
    // needs its own branch first.
    auto changed = operation == context::OP_AUTOSTART_ENABLE ? service->enable() : service->disable();
    if (!changed)
        return Err(changed.error());
    return std::string("null");
}

} // namespace tindrel::framework
