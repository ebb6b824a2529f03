#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace tindrel::testing {

// A process a test starts for itself (a server, a bus, a display) can take many seconds to come up on a busy machine
// (a build server running several jobs): waits for one are this long, so that only one that hangs meets them. A
// wait that measures the program's own promise keeps its own bound.
constexpr int OWN_PROCESS_WAIT_MS = 120'000;

// Starts a child that dies with the test, even when the test crashes.
inline void start_owned(QProcess& process, QString const& program, QStringList const& arguments)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
}

// Waits for the process to start and print a whole line, at most `wait_ms` in all; false when it failed to start,
// ended first or the time ran out.
inline bool wait_for_line(QProcess& process, int wait_ms = OWN_PROCESS_WAIT_MS)
{
    QDeadlineTimer const deadline(wait_ms);
    if (!process.waitForStarted(int(std::max<qint64>(deadline.remainingTime(), 1))))
        return false;
    while (!process.canReadLine())
        if (!process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return false;
    return true;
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
