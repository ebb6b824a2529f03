#pragma once

#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace tindrel::testing {

// Starts a child that dies with the test, even when the test crashes.
inline void start_owned(QProcess& process, QString const& program, QStringList const& arguments)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
}

inline void stop_owned(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

// The distribution's interpreter carries the D-Bus bindings.
inline QString system_python()
{
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

} // namespace tindrel::testing
