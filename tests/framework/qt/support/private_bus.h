#pragma once

#include "framework/qt/support/owned_process.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

namespace tindrel::testing {

// A service the bus starts when a message asks for its name: the command line it runs.
struct ActivatableService {
    QString name;
    QString exec;
};

// A session bus of the test's own that starts only the services the test gives (so no service installed on the
// machine can start on it); `address` is empty when it failed to start, and `problem` then says why. Make the Qt
// application before this.
class PrivateBus {
public:
    explicit PrivateBus(std::vector<ActivatableService> const& activatable = {})
    {
        if (!m_folder.isValid()) {
            problem = "no temporary folder for the bus";
            return;
        }
        std::string service_directory;
        if (!activatable.empty()) {
            QDir(m_folder.path()).mkdir("services");
            service_directory = "<servicedir>" + m_folder.filePath("services").toStdString() + "</servicedir>";
            for (auto const& service : activatable)
                std::ofstream(m_folder.filePath("services/" + service.name + ".service").toStdString())
                    << "[D-BUS Service]\nName=" << service.name.toStdString() << "\nExec=" << service.exec.toStdString()
                    << "\n";
        }
        QString const config = m_folder.filePath("bus.conf");
        std::ofstream(config.toStdString())
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><auth>EXTERNAL</auth><listen>unix:dir="
            << m_folder.path().toStdString() << "</listen>" << service_directory
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        start_owned(m_daemon, QStringLiteral("dbus-daemon"),
            { "--config-file=" + config, "--print-address=1", "--nofork", "--nopidfile" });
        if (!wait_for_line(m_daemon)) {
            problem
                = "dbus-daemon did not start or printed no address: " + m_daemon.readAllStandardError().toStdString();
            return;
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() { stop(); }

    // Ends the bus daemon: calls that wait for an answer on it fail at once.
    void stop() { stop_owned(m_daemon); }

    QString file(QString const& name) const { return m_folder.filePath(name); }

    QString address;
    std::string problem;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

} // namespace tindrel::testing
