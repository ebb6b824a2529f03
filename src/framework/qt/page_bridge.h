#pragma once

#include "framework/result.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QWebEnginePage>
#include <functional>
#include <string>
#include <string_view>

namespace tindrel::framework {

// The one object a page sees over its web channel. Each window has its own, bound to its label, so a
// request's calling window is known from the channel it came through.
class PageBridge final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Result<std::string>(std::string_view operation, std::string_view args_json)>;

    // Serves `page`, its parent, and only while it shows one of the program's own pages.
    PageBridge(Handler handler, QWebEnginePage* page)
        : QObject(page)
        , m_handler(std::move(handler))
        , m_page(page)
    {
    }

    // Answered at once on the main thread: {ok, text} with the result's JSON text or the error text.
    Q_INVOKABLE QVariantMap request(QString const& operation, QString const& args_json);

    void deliver(QString const& name, QString const& payload_json) { emit event(name, payload_json); }

signals:
    void event(QString const& name, QString const& payload_json);

private:
    Handler m_handler;
    QWebEnginePage* m_page;
};

// The script every page gets before its own runs: the web channel's client and `window.__TINDREL_IPC__`.
Result<QString> page_bootstrap_script(QString const& label);

} // namespace tindrel::framework
