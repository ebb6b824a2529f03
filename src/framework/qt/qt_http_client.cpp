#include "framework/qt/qt_http_client.h"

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

// Everything one transfer keeps between Qt's signals.
struct Transfer {
    HttpCallbacks callbacks;
    uint64_t max_bytes { 0 };
    HttpBody keep { HttpBody::Collect };
    std::vector<uint8_t> body;
    uint64_t received { 0 };
    std::optional<uint64_t> expected;
    bool started { false };
    bool finished { false };
    std::optional<HttpFailure> failure; // set when the transfer was ended on purpose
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

// Hands one piece of the body on; false when the transfer has to end (too large, or the receiver stopped it).
bool take(Transfer& transfer, QByteArray const& piece, std::function<void(HttpFailure)> const& fail_on_purpose)
{
    if (piece.isEmpty())
        return true;
    if (transfer.received + uint64_t(piece.size()) > transfer.max_bytes) {
        fail_on_purpose(HttpFailure { HttpFailure::Kind::TooLarge });
        return false;
    }
    transfer.received += uint64_t(piece.size());
    std::span<uint8_t const> const bytes(reinterpret_cast<uint8_t const*>(piece.constData()), size_t(piece.size()));
    if (transfer.keep == HttpBody::Collect)
        transfer.body.insert(transfer.body.end(), bytes.begin(), bytes.end());
    if (transfer.callbacks.chunk && !transfer.callbacks.chunk(bytes)) {
        fail_on_purpose(HttpFailure { HttpFailure::Kind::Stopped });
        return false;
    }
    return true;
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
    QPointer<QNetworkReply> guarded(reply);

    auto finish = [transfer, guarded](std::expected<std::vector<uint8_t>, HttpFailure> outcome) {
        if (transfer->finished)
            return;
        transfer->finished = true;
        if (guarded)
            guarded->deleteLater();
        transfer->callbacks.done(std::move(outcome));
    };
    // Every failure found before Qt's own end goes through here: it aborts the reply, so that nothing more is
    // received or buffered, and `finished` then reports the failure kept here.
    auto fail_on_purpose = [transfer, guarded](HttpFailure failure) {
        if (transfer->failure || transfer->finished)
            return;
        failure.received = transfer->received;
        failure.expected = transfer->expected;
        transfer->failure = std::move(failure);
        if (guarded)
            guarded->abort();
    };

    // The whole transfer's limit; the idle limit is Qt's transfer timeout.
    auto* total = new QTimer(reply);
    total->setSingleShot(true);
    QObject::connect(total, &QTimer::timeout, reply,
        [fail_on_purpose] { fail_on_purpose(HttpFailure { HttpFailure::Kind::Timeout }); });
    total->start(int(request.total_timeout.count()));

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, guarded, fail_on_purpose] {
        if (!guarded || transfer->started || transfer->failure)
            return;
        QVariant const redirect = guarded->attribute(QNetworkRequest::RedirectionTargetAttribute);
        int const status = guarded->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (redirect.isValid() || (status >= 300 && status < 400))
            return; // Qt follows it; the final answer's headers come later
        if (status < 200 || status > 299) {
            // The body of an error is never read, so the transfer ends here rather than when the server stops.
            fail_on_purpose(HttpFailure { HttpFailure::Kind::Status, status });
            return;
        }
        QVariant const length = guarded->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            transfer->expected = length.toULongLong();
        if (transfer->expected && *transfer->expected > transfer->max_bytes) {
            fail_on_purpose(HttpFailure { HttpFailure::Kind::TooLarge });
            return;
        }
        transfer->started = true;
        if (transfer->callbacks.started)
            transfer->callbacks.started(transfer->expected);
    });

    QObject::connect(reply, &QIODevice::readyRead, reply, [transfer, guarded, fail_on_purpose] {
        if (!guarded || transfer->failure)
            return;
        if (!transfer->started) {
            // Only a redirect's body comes before the final headers; it is dropped as it arrives.
            (void)guarded->readAll();
            return;
        }
        (void)take(*transfer, guarded->readAll(), fail_on_purpose);
    });

    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer, guarded, finish, fail_on_purpose] {
        if (!guarded)
            return;
        if (transfer->failure) {
            finish(std::unexpected(*transfer->failure));
            return;
        }
        if (guarded->error() != QNetworkReply::NoError) {
            finish(std::unexpected(failure_of(*guarded, *transfer)));
            return;
        }
        int const status = guarded->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            finish(std::unexpected(HttpFailure { HttpFailure::Kind::Status, status }));
            return;
        }
        if (!transfer->started) {
            transfer->started = true;
            if (transfer->callbacks.started)
                transfer->callbacks.started(transfer->expected);
        }
        if (!take(*transfer, guarded->readAll(), fail_on_purpose)) {
            finish(std::unexpected(*transfer->failure));
            return;
        }
        if (transfer->expected && transfer->received != *transfer->expected) {
            HttpFailure cut { HttpFailure::Kind::CutShort };
            cut.received = transfer->received;
            cut.expected = transfer->expected;
            finish(std::unexpected(std::move(cut)));
            return;
        }
        finish(std::move(transfer->body));
    });
}

} // namespace tindrel::framework
