// The page's browser tests run in the web engine the program ships (Qt WebEngine), not in a newer browser.
// This host is that engine with nothing of the program around it: it opens Qt WebEngine's remote debugging
// on a loopback port and one blank window, and every window.open() of a page becomes a new top-level
// window of the requested size. The tests drive it over CDP and load the built page with their mock core.
//
// Usage: tindrel_web_test_host --port <port>
#include <QApplication>
#include <QCommandLineParser>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>
#include <unistd.h>

namespace {

class HostPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // Alerts and confirmations are answered over CDP (Page.handleJavaScriptDialog); a modal box of the
    // host would block the test.
    void javaScriptAlert(QUrl const&, QString const&) override { }
    bool javaScriptConfirm(QUrl const&, QString const&) override { return true; }
    bool javaScriptPrompt(QUrl const&, QString const&, QString const&, QString*) override { return false; }
};

QWebEngineView* open_window(QWebEngineProfile* profile, QRect const& geometry);

void wire(QWebEngineView* view, QWebEnginePage* page, QWebEngineProfile* profile)
{
    QObject::connect(page, &QWebEnginePage::newWindowRequested, view, [profile](QWebEngineNewWindowRequest& request) {
        auto* opened = open_window(profile, request.requestedGeometry());
        request.openIn(opened->page());
    });
    // Playwright's page.close() ends in window.close().
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, view, &QObject::deleteLater);
}

QWebEngineView* open_window(QWebEngineProfile* profile, QRect const& geometry)
{
    auto* view = new QWebEngineView();
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* page = new HostPage(profile, view);
    view->setPage(page);
    wire(view, page, profile);
    QSize const size = geometry.isValid() && !geometry.size().isEmpty() ? geometry.size() : QSize(400, 400);
    // Fixed, like the program's windows: the page sees exactly the window size it asked for.
    view->setFixedSize(size);
    view->move(0, 0);
    view->show();
    return view;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("tindrel-web-test-host"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    QCommandLineOption port_option(
        QStringLiteral("port"), QStringLiteral("remote debugging port"), QStringLiteral("port"));
    parser.addOption(port_option);
    parser.parse(arguments);
    bool port_ok = false;
    int const port = parser.value(port_option).toInt(&port_ok);
    if (!port_ok || port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: tindrel_web_test_host --port <port>\n");
        return 2;
    }
    // As in the program: Chromium refuses to run as root with its sandbox on; only then is it switched off.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Only this machine may attach: the debugging endpoint runs any script in any page.
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + QByteArray::number(port));

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // In memory only: every run starts with empty storage, like a fresh program profile.
    auto* profile = new QWebEngineProfile(&app);
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    auto* home = open_window(profile, QRect(0, 0, 200, 200));
    home->setWindowTitle(QStringLiteral("web test host"));
    home->load(QUrl(QStringLiteral("about:blank")));
    return app.exec();
}
