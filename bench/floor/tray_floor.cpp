// The floor the program's idle cost is compared with: a bare Qt program with one tray icon. With
// --animate its icon changes every 500 ms, as the menu-bar pet's frames do; without it the icon stays,
// which is the floor of the time it takes an icon to dock.
#include <QApplication>
#include <QColor>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstring>

int main(int argc, char** argv)
{
    bool const animate = argc > 1 && std::strcmp(argv[1], "--animate") == 0;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap first(22, 22);
    first.fill(QColor(242, 86, 57));
    QPixmap second(22, 22);
    second.fill(QColor(52, 199, 89));
    QSystemTrayIcon icon { QIcon(first) };
    icon.show();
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
