#include "framework/qt/web/web_engine_log.h"

#include "framework/diagnostics.h"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace tindrel::framework {

namespace {

// Tindrel itself writes no debug or information messages through Qt; the engine does ("Sandboxing disabled
// by user." on a root run), so only warnings and worse of the other categories reach the terminal. Qt's warnings
// quote what peers on the bus and the display send, so each is printed as a line of outside text.
void forward_message(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || (context.category && is_web_engine_category(context.category)))
        return;
    print_error_line_quoting("{}", { qFormatLogMessage(type, context, message).toStdString() });
}

} // namespace

bool is_web_engine_category(std::string_view category)
{
    return category.starts_with("qt.webengine") || category == "js";
}

bool web_engine_log_requested()
{
    char const* value = std::getenv(WEB_ENGINE_LOG_VARIABLE);
    return value && *value && std::string_view(value) != "0";
}

void quiet_web_engine_output()
{
    if (web_engine_log_requested())
        return;
    int const terminal = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int const null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without either, everything stays on the terminal: noisier, but nothing of Tindrel's own is lost.
    if (terminal < 0 || null < 0 || ::dup2(null, STDERR_FILENO) < 0) {
        if (terminal >= 0)
            ::close(terminal);
        if (null >= 0)
            ::close(null);
        return;
    }
    ::close(null);
    set_diagnostic_output(terminal);
    qInstallMessageHandler(forward_message);
}

} // namespace tindrel::framework
