#pragma once

#include <QApplication>
#include <QGuiApplication>

namespace tindrel::testing {

namespace detail {
// Qt keeps these for the life of its application object, so they must outlive it.
inline int argc = 1;
inline char name[] = "tindrel_qt_tests";
inline char* argv[] = { name, nullptr };
}

// The one QApplication of the Qt tests, made on first use and kept until the process ends; offscreen unless the
// environment names another platform.
inline QApplication& qt_test_application()
{
    if (!QCoreApplication::instance()) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(detail::argc, detail::argv);
    }
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

// For tests that need an event loop but no windows. It is the same QApplication: a process holds one application
// for good, and a lesser one made first would leave the widget tests that run after it in the same process none.
inline QCoreApplication& ensure_core_application() { return qt_test_application(); }

// For tests that read the palette but open no widgets; the same QApplication, as above.
inline QCoreApplication& ensure_gui_application() { return qt_test_application(); }

} // namespace tindrel::testing
