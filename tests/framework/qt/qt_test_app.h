#pragma once

#include <QApplication>

namespace tindrel::testing {

// The one QApplication of the Qt tests, made on first use and kept until the process ends; offscreen unless the
// environment names another platform.
inline QApplication& qt_test_application()
{
    if (!QCoreApplication::instance()) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tindrel_qt_tests";
        static char* argv[] = { name, nullptr };
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

} // namespace tindrel::testing
