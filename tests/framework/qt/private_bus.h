/*
 * Gives a test its own D-Bus session bus and the helpers to run child processes that end with it.
 * PrivateBus writes a configuration into a temporary folder, starts dbus-daemon on it through
 * start_owned and takes the address from the daemon's first output line. The constructor throws
 * nothing of its own on failure, so address has to be checked before use.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/prctl.h>

namespace tindrel::testing {

// Starts a child that dies with the test, even when the test crashes.
inline void start_owned(QProcess& process, QString const& program, QStringList const& arguments)
{
    // The death signal is tied to the thread that calls start(), so that thread must live as long
    // as the child is needed.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Keeps error output out of the lines that are read from standard output, such as the bus
    // address.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
}

inline void stop_owned(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // kill() only sends the signal; the wait lets QProcess collect the ended child.
    process.kill();
    process.waitForFinished(5000);
}

// The distribution's interpreter carries the D-Bus bindings.
inline QString system_python()
{
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// A session bus of the test's own, without service activation; `address` is empty when it failed to start.
class PrivateBus {
public:
    PrivateBus()
    {
        if (!m_folder.isValid())
            return;
        QString const config = m_folder.filePath("bus.conf");
        std::ofstream(config.toStdString())
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><auth>EXTERNAL</auth><listen>unix:dir="
            << m_folder.path().toStdString()
            << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        start_owned(m_daemon, QStringLiteral("dbus-daemon"),
            { "--config-file=" + config, "--print-address=1", "--nofork", "--nopidfile" });
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine())
            if (!m_daemon.waitForReadyRead(5000))
                return;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() { stop_owned(m_daemon); }

    QString file(QString const& name) const { return m_folder.filePath(name); }

    QString address;

private:
    // Declared before m_daemon and so destroyed after it: the folder with the configuration and
    // socket outlasts the daemon.
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

} // namespace tindrel::testing
