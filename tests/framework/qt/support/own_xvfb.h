#pragma once

#include "framework/qt/support/owned_process.h"

#include <QStandardPaths>

#include <random>
#include <string>

namespace tindrel::testing {

// Starts a virtual X display of the test's own, owned by the test, and gives its name (":<number>"); empty when
// Xvfb is not installed or no display could be started.
inline std::string start_own_xvfb(QProcess& xvfb, QString const& screen = QStringLiteral("640x480x24"))
{
    QString const program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return {};
    std::mt19937 random(std::random_device {}());
    for (int attempt = 0; attempt < 5; ++attempt) {
        QString const number = QString::number(1000 + random() % 30000);
        start_owned(
            xvfb, program, { ":" + number, "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen });
        // A display that is taken ends Xvfb at once, and the next number is tried.
        if (wait_for_line(xvfb) && xvfb.readLine().trimmed() == number.toLatin1())
            return ":" + number.toStdString();
        stop_owned(xvfb);
    }
    return {};
}

inline bool xvfb_installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

} // namespace tindrel::testing
