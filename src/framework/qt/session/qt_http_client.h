#pragma once

#include "framework/updater/http_client.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>

#include <memory>

namespace tindrel::framework {

// The updater's HTTPS GETs on Qt Network. Create and use on the main thread.
class QtHttpClient final : public HttpClient {
public:
    // `extra_trusted` is empty in the program; tests hand in the certificate of their own loopback server.
    explicit QtHttpClient(QList<QSslCertificate> extra_trusted = {});
    ~QtHttpClient() override;

    void get(HttpRequest const& request, HttpCallbacks callbacks) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    QList<QSslCertificate> m_extra_trusted;
};

} // namespace tindrel::framework
