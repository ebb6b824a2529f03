#include "app/run.h"

#include "app/setup.h"
#include "context/app_context.h"
#include "framework/qt/dbus_notification_service.h"
#include "framework/qt/portal_accent_source.h"
#include "framework/qt/qt_app.h"
#include "framework/qt/scheme_handler.h"
#include "os/accent.h"
#include "os/notification_service.h"
#include "os/sound.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <pthread.h>
#include <unistd.h>

namespace tindrel::app {

namespace {

constexpr size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;

struct ContextJob {
    std::optional<Result<context::AppContext>> result;
};

void* build_context_thread(void* argument)
{
    auto* job = static_cast<ContextJob*>(argument);
    try {
        job->result = context::build_context(context::AssetTable::embedded());
    } catch (std::exception const& error) {
        job->result = Result<context::AppContext>(Err(error.what()));
    } catch (...) {
        job->result = Result<context::AppContext>(Err("unknown failure"));
    }
    return nullptr;
}

[[noreturn]] void fatal(std::string const& message, int status = 1)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(status);
}

// The context is assembled on a thread of its own with an 8 MiB stack; any failure ends the process
// with one line and status 101.
context::AppContext build_context_or_exit()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CONTEXT_STACK_BYTES);
    ContextJob job;
    pthread_t thread;
    int const created = pthread_create(&thread, &attributes, build_context_thread, &job);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
    pthread_setname_np(thread, "tindrel-context");
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result) {
        std::string const reason = job.result ? job.result->error() : "no result";
        fatal("the generated application context panicked during its creation: " + reason, 101);
    }
    return std::move(**job.result);
}

} // namespace

int run(int argc, char** argv)
{
    // Chromium refuses to run as root with its sandbox on; only then is it switched off.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // Every page comes from the program's own origin, so one renderer process can hold them all; that
    // saves about a renderer's worth of memory for each window beyond the first.
    QByteArray chromium_flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!chromium_flags.contains("--process-per-site"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (chromium_flags + " --process-per-site").trimmed());

    context::AppContext context = build_context_or_exit();

    framework::register_app_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(context::PRODUCT_NAME.data(), context::PRODUCT_NAME.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(context::VERSION_TEXT.data(), context::VERSION_TEXT.size()));
    QApplication::setDesktopFileName(QString::fromUtf8(context::PACKAGE_NAME.data(), context::PACKAGE_NAME.size()));
    // The program lives in the tray: closing or hiding its last window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    auto app = framework::QtApp::create(std::move(context), timer::system_monotonic_now());
    // The phase notifications and the permission request of the setup routine go to the desktop's
    // notification server on the session bus.
    os::install_notification_service(framework::DbusNotificationService::on_session_bus(os::default_chime_path()));
    // The appearance watcher and `appearance_get` read the accent colour from the desktop portal or the palette.
    os::install_accent_color_source(framework::PortalAccentSource::on_session_bus());

    // When the loop is ready: the start-up windows, then the setup routine.
    QTimer::singleShot(0, &application, [app] {
        if (auto windows = app->create_start_windows(); !windows)
            fatal(startup_window_failure_message(windows.error()));
        if (auto setup = setup_app(*app); !setup)
            fatal(setup_failure_message(setup.error()));
    });
    int const status = application.exec();
    // Worker threads are never stopped and may still post or emit; tearing Qt and the web engine down
    // under them gains nothing, so the process ends here with the loop's status.
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace tindrel::app
