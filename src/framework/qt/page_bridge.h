#pragma once

#include "framework/result.h"

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace tindrel::framework {

// The one object a page sees over its web channel. Each window has its own, bound to its label, so a
// request's calling window is known from the channel it came through.
class PageBridge final : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(Result<std::string>)>;
    // Answers through `reply` exactly once, at once or later on the main thread.
    using Handler = std::function<void(std::string_view operation, std::string_view args_json, Reply reply)>;

    PageBridge(Handler handler, QObject* parent)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
    }

    // Answered by the `reply` signal with the same id: ok and the result's JSON text, or the error text.
    // Most requests are answered before this returns; the updater's answer later.
    Q_INVOKABLE void request(int id, QString const& operation, QString const& args_json);

    void deliver(QString const& name, QString const& payload_json) { emit event(name, payload_json); }

signals:
    void event(QString const& name, QString const& payload_json);
    void reply(int id, bool ok, QString const& text);

private:
    Handler m_handler;
};

// The script every page gets before its own runs: the web channel's client and `window.__TINDREL_IPC__`.
Result<QString> page_bootstrap_script(QString const& label);

} // namespace tindrel::framework
