#include "framework/qt/web/scheme_handler.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tindrel::framework {

bool is_app_url(QUrl const& url) { return url.scheme() == APP_SCHEME && url.host() == APP_HOST; }

void register_app_scheme()
{
    QWebEngineUrlScheme scheme(APP_SCHEME);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // Secure, so the page counts as a secure context; CORS-enabled, so its module script may load.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    QUrl const url = job->requestUrl();
    if (url.host() != APP_HOST || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The path as the page wrote it, still percent-encoded: the table's keys are plain, so any
    // encoded or relative trickery simply matches nothing.
    auto served = m_assets.serve(url.path(QUrl::FullyEncoded).toStdString());
    if (!served) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(QByteArray(served->body.data(), static_cast<qsizetype>(served->body.size())));
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArray(served->mime_type.data(), static_cast<qsizetype>(served->mime_type.size())), body);
}

} // namespace tindrel::framework
