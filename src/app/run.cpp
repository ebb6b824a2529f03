#include "app/run.h"

#include <QApplication>

namespace tindrel::app {

int run(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName("Tindrel");
    application.setQuitOnLastWindowClosed(false);
    return application.exec();
}

} // namespace tindrel::app
