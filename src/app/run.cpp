#include "app/run.h"

#include "app/command_line.h"
#include "app/page_commands.h"
#include "app/session_platform.h"
#include "app/setup.h"
#include "context/app_context.h"
#include "framework/diagnostics.h"
#include "framework/qt/app/qt_app.h"
#include "framework/qt/session/single_instance.h"
#include "framework/qt/web/scheme_handler.h"
#include "framework/qt/web/web_engine_log.h"
#include "framework/utf8.h"
#include "os/accent.h"
#include "os/notification_service.h"
#include "os/qt/dbus_notification_service.h"
#include "os/qt/portal_accent_source.h"
#include "os/sound.h"
#include "timer/commands.h"
#include "window/tray/popover_request.h"
#include "window/update/update_request_state.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <pthread.h>
#include <span>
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
    print_error_line(message);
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

std::optional<std::string_view> environment(char const* name)
{
    char const* value = std::getenv(name);
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// On a Wayland session the program runs on XWayland, where it can place its panels and watch the mouse.
void choose_display_platform()
{
    PlatformChoice const choice
        = choose_platform({ environment("QT_QPA_PLATFORM"), environment("WAYLAND_DISPLAY"), environment("DISPLAY") });
    if (choice.platform)
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*choice.platform));
    if (choice.warning)
        print_error_line(*choice.warning);
}

} // namespace

int run(int argc, char** argv)
{
    // --version and --help answer before anything starts or a running instance is asked anything.
    CommandLine const command_line
        = read_command_line(std::span<char const* const>(argv + 1, size_t(std::max(argc - 1, 0))));
    switch (command_line.action) {
    case CommandLineAction::Run:
        break;
    case CommandLineAction::PrintVersion:
        std::printf("%s\n", version_line().c_str());
        return 0;
    case CommandLineAction::PrintHelp:
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    case CommandLineAction::Refuse:
        // The refused argument may be a file's name another program passed on.
        std::fprintf(stderr, "%s\n%s", printable_quoting_line("tindrel: {}", { command_line.problem }).c_str(),
            usage_text().c_str());
        return 2;
    }

    // The engine's GL and driver messages stay off the terminal unless TINDREL_WEB_ENGINE_LOG asks for them.
    framework::quiet_web_engine_output();

    // Chromium refuses to run as root with its sandbox on; only then is it switched off.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // Every page comes from the program's own origin, so one renderer process can hold them all; that
    // saves about a renderer's worth of memory for each window beyond the first.
    QByteArray chromium_flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!chromium_flags.contains("--process-per-site"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (chromium_flags + " --process-per-site").trimmed());

    // Mesa's software renderer splits every frame over one thread per core. The windows are small, so on a
    // desktop without a GPU that costs far more wake-ups than it saves time; a user's own choice stays.
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "0");

    context::AppContext context = build_context_or_exit();

    choose_display_platform();
    framework::register_app_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(context::PRODUCT_NAME.data(), context::PRODUCT_NAME.size()));
    QApplication::setApplicationVersion(QString::fromUtf8(context::VERSION_TEXT.data(), context::VERSION_TEXT.size()));
    // The installed menu entry is named by the identifier (com.tindrel.desktop.desktop); desktops match windows
    // and notifications to it through this name.
    QApplication::setDesktopFileName(QString::fromUtf8(context::IDENTIFIER.data(), context::IDENTIFIER.size()));
    // The program lives in the tray: closing or hiding its last window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    // One program per session: a later start shows the running one's popover and ends, before it builds a tray
    // icon or a window of its own. Requests arrive through the event loop, so the application exists by then.
    auto running_app = std::make_shared<std::shared_ptr<framework::QtApp>>();
    auto instance = framework::claim_single_instance(QDBusConnection::sessionBus(),
        QString::fromUtf8(context::IDENTIFIER.data(), qsizetype(context::IDENTIFIER.size())), [running_app] {
            if (*running_app)
                window::tray::show_popover_on_request(**running_app, window::tray::system_tray_services());
        });
    if (instance.kind == framework::InstanceClaimKind::AlreadyRunning) {
        std::printf("%.*s is already running\n", int(context::PRODUCT_NAME.size()), context::PRODUCT_NAME.data());
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // Not a running start: nothing was shown, so this start failed, and the user needs to know who holds the name.
    if (instance.kind == framework::InstanceClaimKind::HeldByAnother) {
        print_error_line(framework::unanswered_holder_message(context::PRODUCT_NAME,
            QString::fromUtf8(context::IDENTIFIER.data(), qsizetype(context::IDENTIFIER.size())), instance));
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (instance.kind == framework::InstanceClaimKind::NoBus)
        print_error_line_quoting("no session bus ({}): a second start cannot find this one", { instance.problem });

    auto app = framework::QtApp::create(std::move(context),
        framework::ProgramParts { std::make_shared<timer::TimerState>(timer::system_monotonic_now()),
            std::make_shared<window::update::UpdateRequestState>(), page_commands() });
    *running_app = app;
    // The phase notifications and the permission request of the setup routine go to the desktop's
    // notification server on the session bus.
    os::install_notification_service(os::DbusNotificationService::on_session_bus(
        os::DbusNotificationService::icon_for_executable(QCoreApplication::applicationFilePath().toStdString(),
            os::DbusNotificationService::icon_search_folders())));
    // The appearance watcher and `appearance_get` read the accent colour from the desktop portal or the palette.
    os::install_accent_color_source(os::PortalAccentSource::on_session_bus());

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
