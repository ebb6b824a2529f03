// The floor the program's idle cost is compared with: a bare Qt program with one tray icon. With
// --animate its icon changes every 500 ms, as the menu-bar pet's frames do; without it the icon stays,
// which is the floor of the time it takes an icon to dock.
// Built a second time as tray_web_floor, it also hosts four hidden blank web views, as the program hosts
// its hidden pages: merely loading the web engine makes every wake-up of a process dearer.
#include <QApplication>
#include <QColor>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstring>
#include <memory>
#include <vector>
#ifdef TRAY_FLOOR_WITH_WEB_VIEWS
#include <QWebEngineView>
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
    bool const animate = argc > 1 && std::strcmp(argv[1], "--animate") == 0;
#ifdef TRAY_FLOOR_WITH_WEB_VIEWS
    // As the program starts its web engine: no sandbox for root, software GL in the calling thread.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "0");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap first(22, 22);
    first.fill(QColor(242, 86, 57));
    QPixmap second(22, 22);
    second.fill(QColor(52, 199, 89));
    QSystemTrayIcon icon { QIcon(first) };
    icon.show();
#ifdef TRAY_FLOOR_WITH_WEB_VIEWS
    std::vector<std::unique_ptr<QWebEngineView>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(std::make_unique<QWebEngineView>());
        pages.back()->setHtml(QStringLiteral("<!doctype html><title>page</title><p>page</p>"));
    }
#endif
    QTimer frames;
    bool shows_first = true;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        shows_first = !shows_first;
        icon.setIcon(QIcon(shows_first ? first : second));
    });
    if (animate)
        frames.start(500);
    return application.exec();
}
