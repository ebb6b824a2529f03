#include "framework/qt/session/qt_http_client.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace tindrel::framework {

namespace {

// What Qt may hold of a body that was not read yet. Without a bound, an answer that is not read (or read
// more slowly than it arrives) grows in memory for as long as the server sends.
constexpr qint64 READ_BUFFER_BYTES = 256 * 1024;

// Everything one transfer keeps between Qt's signals. The steps below take it by reference; Qt's connections
// hold it, and the `resume` handed to the receiver holds it only weakly.
struct Transfer {
    QPointer<QNetworkReply> reply;
    HttpCallbacks callbacks;
    uint64_t max_bytes { 0 };
    HttpBody keep { HttpBody::Collect };
    std::vector<uint8_t> body;
    uint64_t received { 0 };
    std::optional<uint64_t> expected;
    bool started { false };
    bool paused { false }; // the receiver asked to hold the rest
    bool end_waits { false }; // Qt finished while paused: the end is reported once the rest was taken
    bool finished { false };
    std::optional<HttpFailure> failure; // set when the transfer was ended on purpose
    std::function<void()> resume;
};

HttpFailure failure_of(QNetworkReply& reply, Transfer const& transfer)
{
    HttpFailure failure;
    failure.received = transfer.received;
    failure.expected = transfer.expected;
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        failure.kind = HttpFailure::Kind::Timeout;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        failure.kind = HttpFailure::Kind::Tls;
        break;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownNetworkError:
        // A connection that ends inside the announced body is a cut-short download.
        if (transfer.started) {
            failure.kind = HttpFailure::Kind::CutShort;
            break;
        }
        [[fallthrough]];
    default:
        failure.kind = HttpFailure::Kind::Connection;
        failure.detail = reply.errorString().toStdString();
        break;
    }
    int const status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        failure.kind = HttpFailure::Kind::Status;
        failure.status = status;
    }
    return failure;
}

void finish(Transfer& transfer, std::expected<std::vector<uint8_t>, HttpFailure> outcome)
{
    if (transfer.finished)
        return;
    transfer.finished = true;
    if (transfer.reply)
        transfer.reply->deleteLater();
    transfer.callbacks.done(std::move(outcome));
}

// Every failure found before the transfer's end goes through here and ends the transfer at once: the failure is
// reported now and the reply goes, which drops its request (the connection closes, nothing more is received or
// buffered). Not abort(): that reports an error of its own, and Qt reports the error of an error status a moment
// later as well, ending the reply twice (Qt then warns of an internal problem on the terminal).
void fail_on_purpose(Transfer& transfer, HttpFailure failure)
{
    if (transfer.failure || transfer.finished)
        return;
    failure.received = transfer.received;
    failure.expected = transfer.expected;
    transfer.failure = std::move(failure);
    transfer.end_waits = false;
    finish(transfer, std::unexpected(*transfer.failure));
}

// Hands one piece of the body on; false when the transfer has to end (too large, or the receiver stopped it).
bool take(Transfer& transfer, QByteArray const& piece)
{
    if (piece.isEmpty())
        return true;
    if (transfer.received + uint64_t(piece.size()) > transfer.max_bytes) {
        fail_on_purpose(transfer, HttpFailure { HttpFailure::Kind::TooLarge });
        return false;
    }
    transfer.received += uint64_t(piece.size());
    std::span<uint8_t const> const bytes(reinterpret_cast<uint8_t const*>(piece.constData()), size_t(piece.size()));
    if (transfer.keep == HttpBody::Collect)
        transfer.body.insert(transfer.body.end(), bytes.begin(), bytes.end());
    if (!transfer.callbacks.chunk)
        return true;
    switch (transfer.callbacks.chunk(bytes, transfer.resume)) {
    case HttpNext::Continue:
        break;
    case HttpNext::Pause:
        transfer.paused = true;
        break;
    case HttpNext::Stop:
        fail_on_purpose(transfer, HttpFailure { HttpFailure::Kind::Stopped });
        return false;
    }
    return true;
}

// Takes what Qt holds, piece by piece, until the receiver pauses; false when the transfer has to end.
bool pump(Transfer& transfer)
{
    while (transfer.reply && !transfer.failure && !transfer.paused && transfer.reply->bytesAvailable() > 0) {
        if (!take(transfer, transfer.reply->read(READ_BUFFER_BYTES)))
            return false;
    }
    return !transfer.failure;
}

void headers_arrived(Transfer& transfer)
{
    QNetworkReply& reply = *transfer.reply;
    QVariant const redirect = reply.attribute(QNetworkRequest::RedirectionTargetAttribute);
    int const status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (redirect.isValid() || (status >= 300 && status < 400))
        return; // Qt follows it; the final answer's headers come later
    if (status < 200 || status > 299) {
        // The body of an error is never read, so the transfer ends here rather than when the server stops.
        fail_on_purpose(transfer, HttpFailure { HttpFailure::Kind::Status, status });
        return;
    }
    QVariant const length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        transfer.expected = length.toULongLong();
    if (transfer.expected && *transfer.expected > transfer.max_bytes) {
        fail_on_purpose(transfer, HttpFailure { HttpFailure::Kind::TooLarge });
        return;
    }
    transfer.started = true;
    if (transfer.callbacks.started)
        transfer.callbacks.started(transfer.expected);
}

// Qt's end of the reply, or a paused transfer's end once the receiver took the rest.
void complete(Transfer& transfer)
{
    if (!transfer.reply)
        return;
    QNetworkReply& reply = *transfer.reply;
    if (transfer.failure) {
        finish(transfer, std::unexpected(*transfer.failure));
        return;
    }
    if (reply.error() != QNetworkReply::NoError) {
        finish(transfer, std::unexpected(failure_of(reply, transfer)));
        return;
    }
    int const status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        finish(transfer, std::unexpected(HttpFailure { HttpFailure::Kind::Status, status }));
        return;
    }
    if (!transfer.started) {
        transfer.started = true;
        if (transfer.callbacks.started)
            transfer.callbacks.started(transfer.expected);
    }
    if (!pump(transfer)) {
        finish(transfer, std::unexpected(*transfer.failure));
        return;
    }
    if (transfer.paused) {
        transfer.end_waits = true;
        return;
    }
    if (transfer.expected && transfer.received != *transfer.expected) {
        HttpFailure cut { HttpFailure::Kind::CutShort };
        cut.received = transfer.received;
        cut.expected = transfer.expected;
        finish(transfer, std::unexpected(std::move(cut)));
        return;
    }
    finish(transfer, std::move(transfer.body));
}

} // namespace

QtHttpClient::QtHttpClient(QList<QSslCertificate> extra_trusted)
    : m_network(std::make_unique<QNetworkAccessManager>())
    , m_extra_trusted(std::move(extra_trusted))
{
}

QtHttpClient::~QtHttpClient() = default;

void QtHttpClient::get(HttpRequest const& request, HttpCallbacks callbacks)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->callbacks = std::move(callbacks);
    transfer->max_bytes = request.max_bytes;
    transfer->keep = request.body;

    QUrl const url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        HttpFailure failure;
        failure.detail = "the address is not a valid HTTPS URL";
        transfer->callbacks.done(std::unexpected(std::move(failure)));
        return;
    }
    QNetworkRequest network_request(url);
    // Redirects may only go from HTTPS to HTTPS.
    network_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    network_request.setMaximumRedirectsAllowed(5);
    network_request.setTransferTimeout(int(request.idle_timeout.count()));
    network_request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tindrel-Updater"));
    if (!m_extra_trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_extra_trusted);
        network_request.setSslConfiguration(tls);
    }

    QNetworkReply* reply = m_network->get(network_request);
    reply->setReadBufferSize(READ_BUFFER_BYTES);
    transfer->reply = reply;
    transfer->resume = [weak = std::weak_ptr<Transfer>(transfer)] {
        auto transfer = weak.lock();
        if (!transfer || transfer->finished || !transfer->paused)
            return;
        transfer->paused = false;
        // A failure on the way has been reported already (see fail_on_purpose).
        if (pump(*transfer) && !transfer->paused && std::exchange(transfer->end_waits, false))
            complete(*transfer);
    };

    // The whole transfer's limit; the idle limit is Qt's transfer timeout.
    auto* total = new QTimer(reply);
    total->setSingleShot(true);
    QObject::connect(total, &QTimer::timeout, reply,
        [transfer] { fail_on_purpose(*transfer, HttpFailure { HttpFailure::Kind::Timeout }); });
    total->start(int(request.total_timeout.count()));

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer] {
        if (transfer->reply && !transfer->started && !transfer->failure)
            headers_arrived(*transfer);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [transfer] {
        if (!transfer->reply || transfer->failure)
            return;
        if (!transfer->started) {
            // Only a redirect's body comes before the final headers; it is dropped as it arrives.
            (void)transfer->reply->readAll();
            return;
        }
        (void)pump(*transfer);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer] { complete(*transfer); });
}

} // namespace tindrel::framework
