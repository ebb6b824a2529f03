/*
 * Joins a window's page to the program's request handler, with one end in C++ and the other in a
 * script. The script takes the object registered on the web channel as `tindrel` and turns each
 * page request into a call of `request`, whose {ok, text} reply resolves or rejects a promise.
 * Events travel the other way, through the bridge's signal to the handlers the page subscribed.
 * Both ends compare the page's address with the program's own before they serve it.
 */
#include "framework/qt/page_bridge.h"

#include "framework/qt/scheme_handler.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

namespace tindrel::framework {

QVariantMap PageBridge::request(QString const& operation, QString const& args_json)
{
    // A document the window was taken to (about:blank) still reaches the channel until it is undone.
    if (!is_app_url(m_page->url())) {
        QVariantMap refused;
        refused.insert("ok", false);
        refused.insert("text", QStringLiteral("only the program's own pages may call it"));
        return refused;
    }
    // The handler gets views into these two strings, so they hold only until it returns.
    std::string const op = operation.toStdString();
    std::string const args = args_json.toStdString();
    auto answer = m_handler(op, args);
    QVariantMap reply;
    reply.insert("ok", answer.has_value());
    reply.insert("text", QString::fromStdString(answer ? *answer : answer.error()));
    return reply;
}

namespace {

// Requests made before the channel is up wait for it; every reply is settled exactly once.
constexpr char const* SHIM = R"JS(
(function () {
  "use strict";
  if (location.protocol !== %2 || location.host !== %3) return;
  var label = %1;
  var bridge = null;
  var waiting = [];
  var handlers = [];
  var broken = null;
  function withBridge(task, fail) {
    if (bridge) task(bridge); else if (broken) fail(broken); else waiting.push(task);
  }
  if (typeof qt === "undefined" || !qt.webChannelTransport) {
    broken = "the native channel of this window is unavailable";
  } else new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.tindrel;
    bridge.event.connect(function (name, payloadJson) {
      handlers.slice().forEach(function (handler) {
        try { handler(name, payloadJson); } catch (error) { console.error(error); }
      });
    });
    waiting.splice(0).forEach(function (task) { task(bridge); });
  });
  var ipc = Object.freeze({
    label: label,
    request: function (operation, argsJson) {
      return new Promise(function (resolve, reject) {
        withBridge(function (b) {
          b.request(String(operation), String(argsJson), function (reply) {
            if (reply && reply.ok) resolve(reply.text); else reject(reply ? reply.text : "no reply");
          });
        }, reject);
      });
    },
    subscribe: function (handler) { if (typeof handler === "function") handlers.push(handler); }
  });
  Object.defineProperty(window, "__TINDREL_IPC__", { value: ipc, writable: false, configurable: false });
})();
)JS";

} // namespace

Result<QString> page_bootstrap_script(QString const& label)
{
    QFile channel_client(":/qtwebchannel/qwebchannel.js");
    if (!channel_client.open(QIODevice::ReadOnly))
        return Err("the web channel's page script is missing from Qt's resources");
    // A list of one is serialised and its brackets cut off, so `["main"]` becomes `"main"`: a
    // script literal with quotes and backslashes already escaped.
    QString const quoted_label = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList { label }).toJson(
                                                       QJsonDocument::Compact))
                                     .mid(1)
                                     .chopped(1);
    // `location.protocol` ends with a colon, so the literal it is compared with needs one too.
    QString const scheme = QStringLiteral("\"%1:\"").arg(APP_SCHEME);
    QString const host = QStringLiteral("\"%1\"").arg(APP_HOST);
    // The client comes first because the shim uses its `QWebChannel`. One `arg` call fills all
    // three places in a single pass, so a label that contains `%2` stays as it is.
    return QString::fromUtf8(channel_client.readAll()) + "\n"
        + QString::fromUtf8(SHIM).arg(quoted_label, scheme, host);
}

} // namespace tindrel::framework
