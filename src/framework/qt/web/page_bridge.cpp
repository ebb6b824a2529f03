#include "framework/qt/web/page_bridge.h"

#include "framework/qt/web/scheme_handler.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>

namespace tindrel::framework {

namespace {

QVariantMap reply_of(Result<std::string> const& answer)
{
    QVariantMap reply;
    reply.insert("ok", answer.has_value());
    reply.insert("text", QString::fromStdString(answer ? *answer : answer.error()));
    return reply;
}

} // namespace

QVariantMap PageBridge::request(QString const& operation, QString const& args_json)
{
    uint64_t const ticket = m_next_ticket++;
    std::string const op = operation.toStdString();
    std::string const args = args_json.toStdString();
    m_in_request = ticket;
    Answer answer = [self = QPointer<PageBridge>(this), ticket](Result<std::string> answer) {
        if (self)
            self->settle(ticket, std::move(answer)); // a closed window's answers have no page to reach
    };
    // A document the window was taken to (about:blank) still reaches the channel until it is undone.
    // Only a bridge built without a page (the ordering tests) has no page to check.
    if (!m_page || is_app_url(m_page->url()))
        m_handler(op, args, std::move(answer));
    else
        answer(Err("only the program's own pages may call it"));
    m_in_request.reset();

    auto settled = m_settled.find(ticket);
    if (ticket == m_first_unsent && settled != m_settled.end()) {
        QVariantMap reply = std::move(settled->second);
        m_settled.erase(settled);
        ++m_first_unsent;
        return reply;
    }
    QVariantMap pending;
    pending.insert("ticket", double(ticket));
    return pending;
}

void PageBridge::settle(uint64_t ticket, Result<std::string> answer)
{
    m_settled.emplace(ticket, reply_of(answer));
    // An answer given while its request is handled goes back with the call, or waits for those before it.
    if (m_in_request != ticket)
        send_due_answers();
}

void PageBridge::send_due_answers()
{
    for (auto due = m_settled.find(m_first_unsent); due != m_settled.end(); due = m_settled.find(m_first_unsent)) {
        // The page learns a ticket from the call's return value, so the call must have returned first.
        if (m_in_request == due->first)
            return;
        QVariantMap const reply = std::move(due->second);
        m_settled.erase(due);
        uint64_t const ticket = m_first_unsent++;
        emit answered(double(ticket), reply.value("ok").toBool(), reply.value("text").toString());
    }
}

namespace {

// Requests made before the channel is up wait for it; every reply is settled exactly once, at once or
// later by its ticket.
constexpr char const* SHIM = R"JS(
(function () {
  "use strict";
  if (location.protocol !== %2 || location.host !== %3) return;
  var label = %1;
  var bridge = null;
  var waiting = [];
  var handlers = [];
  var broken = null;
  // Requests answered later, by ticket; and answers that came before their ticket did.
  var open = {};
  var early = {};
  function withBridge(task, fail) {
    if (bridge) task(bridge); else if (broken) fail(broken); else waiting.push(task);
  }
  if (typeof qt === "undefined" || !qt.webChannelTransport) {
    broken = "the native channel of this window is unavailable";
  } else new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.tindrel;
    bridge.answered.connect(function (ticket, ok, text) {
      var settle = open[ticket];
      if (!settle) { early[ticket] = { ok: ok, text: text }; return; }
      delete open[ticket];
      settle(ok, text);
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
          b.request(String(operation), String(argsJson), function (reply) {
            var settle = function (ok, text) { if (ok) resolve(text); else reject(text); };
            if (reply && typeof reply.ticket === "number") {
              var answer = early[reply.ticket];
              if (answer) { delete early[reply.ticket]; settle(answer.ok, answer.text); }
              else open[reply.ticket] = settle;
            } else if (reply) settle(reply.ok, reply.text);
            else reject("no reply");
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
    QString const quoted_label = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList { label }).toJson(
                                                       QJsonDocument::Compact))
                                     .mid(1)
                                     .chopped(1);
    QString const scheme = QStringLiteral("\"%1:\"").arg(APP_SCHEME);
    QString const host = QStringLiteral("\"%1\"").arg(APP_HOST);
    return QString::fromUtf8(channel_client.readAll()) + "\n"
        + QString::fromUtf8(SHIM).arg(quoted_label, scheme, host);
}

} // namespace tindrel::framework
