#pragma once

#include "context/assets.h"

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace tindrel::framework {

inline constexpr char const* APP_SCHEME = "tindrel";
inline constexpr char const* APP_HOST = "localhost";

// Whether the address is one of the program's own pages.
bool is_app_url(QUrl const& url);

// Registers the program's own URL scheme; must run before the application object exists.
void register_app_scheme();

// Serves tindrel://localhost/<path> from the embedded asset table and nothing else.
class SchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    SchemeHandler(context::AssetTable assets, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_assets(assets)
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    context::AssetTable m_assets;
};

} // namespace tindrel::framework
