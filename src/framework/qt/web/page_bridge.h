#pragma once

// The web engine's side of the pages: the bridge to the core, the scheme that serves the embedded page, its log.
// Uses the framework's results and the embedded assets; knows no window.

#include "framework/result.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QWebEnginePage>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tindrel::framework {

// The one object a page sees over its web channel. Each window has its own, bound to its label, so a
// request's calling window is known from the channel it came through. Answers reach the page in the
// order it asked, whichever finished first.
class PageBridge final : public QObject {
    Q_OBJECT
public:
    // Gets the answer, on the main thread, exactly once: now or later.
    using Answer = std::function<void(Result<std::string>)>;
    using Handler = std::function<void(std::string_view operation, std::string_view args_json, Answer answer)>;

    // Serves `page`, its parent, and only while it shows one of the program's own pages.
    PageBridge(Handler handler, QWebEnginePage* page)
        : QObject(page)
        , m_handler(std::move(handler))
        , m_page(page)
    {
    }

    // {ok, text} with the result's JSON text or the error text when the answer is there at once and
    // nothing asked before is still open; otherwise {ticket}, and the answer follows as `answered`.
    Q_INVOKABLE QVariantMap request(QString const& operation, QString const& args_json);

    void deliver(QString const& name, QString const& payload_json) { emit event(name, payload_json); }

signals:
    void event(QString const& name, QString const& payload_json);
    void answered(double ticket, bool ok, QString const& text);

private:
    void settle(uint64_t ticket, Result<std::string> answer);
    // Sends the answers that are due, in ticket order, up to the first one still open.
    void send_due_answers();

    Handler m_handler;
    QWebEnginePage* m_page;
    uint64_t m_next_ticket { 0 };
    // Every ticket below it has reached the page.
    uint64_t m_first_unsent { 0 };
    // The request being handled now: its answer goes back as the call's return value if it can.
    std::optional<uint64_t> m_in_request;
    std::map<uint64_t, QVariantMap> m_settled;
};

// The script every page gets before its own runs: the web channel's client and `window.__TINDREL_IPC__`.
Result<QString> page_bootstrap_script(QString const& label);

} // namespace tindrel::framework
