#include "framework/qt/page_bridge.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>

namespace tindrel::framework {

void PageBridge::request(int id, QString const& operation, QString const& args_json)
{
    std::string const op = operation.toStdString();
    std::string const args = args_json.toStdString();
    QPointer<PageBridge> self(this);
    m_handler(op, args, [self, id](Result<std::string> answer) {
        if (self)
            emit self->reply(id, answer.has_value(), QString::fromStdString(answer ? *answer : answer.error()));
    });
}

namespace {

// Requests made before the channel is up wait for it; every reply is settled exactly once.
constexpr char const* SHIM = R"JS(
(function () {
  "use strict";
  var label = %1;
  var bridge = null;
  var waiting = [];
  var handlers = [];
  var broken = null;
  var pending = new Map();
  var nextId = 1;
  function withBridge(task, fail) {
    if (bridge) task(bridge); else if (broken) fail(broken); else waiting.push(task);
  }
  if (typeof qt === "undefined" || !qt.webChannelTransport) {
    broken = "the native channel of this window is unavailable";
  } else new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.tindrel;
    bridge.reply.connect(function (id, ok, text) {
      var settle = pending.get(id);
      if (!settle) return;
      pending.delete(id);
      if (ok) settle.resolve(text); else settle.reject(text);
    });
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
          var id = nextId++;
          pending.set(id, { resolve: resolve, reject: reject });
          b.request(id, String(operation), String(argsJson));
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
    QString const quoted_label = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList { label }).toJson(
                                                       QJsonDocument::Compact))
                                     .mid(1)
                                     .chopped(1);
    return QString::fromUtf8(channel_client.readAll()) + "\n" + QString::fromUtf8(SHIM).arg(quoted_label);
}

} // namespace tindrel::framework
