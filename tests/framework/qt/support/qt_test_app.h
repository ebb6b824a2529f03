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

// For tests that need an event loop but no windows; keeps whatever application the process already has.
inline QCoreApplication& ensure_core_application()
{
    if (!QCoreApplication::instance())
        new QCoreApplication(detail::argc, detail::argv);
    return *QCoreApplication::instance();
}

// For tests that read the palette but open no widgets.
inline QCoreApplication& ensure_gui_application()
{
    if (!QCoreApplication::instance())
        new QGuiApplication(detail::argc, detail::argv);
    return *QCoreApplication::instance();
}

} // namespace tindrel::testing
