#include "framework/qt/session/updater_setup.h"

#include "context/identity.h"
#include "framework/diagnostics.h"
#include "framework/program_start.h"
#include "framework/qt/session/qt_http_client.h"
#include "framework/serial_worker.h"
#include "framework/updater/install_location.h"
#include "framework/updater/program_install.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QUrl>

namespace tindrel::framework {

namespace {

#ifdef TINDREL_TEST_HOOKS
// Test builds only: a loopback endpoint, a test key and the test server's certificate.
void apply_test_hooks(UpdaterSettings& settings, QList<QSslCertificate>& trusted)
{
    QByteArray const endpoint = qgetenv("TINDREL_TEST_UPDATER_ENDPOINT");
    if (!endpoint.isEmpty()) {
        QUrl const url(QString::fromUtf8(endpoint));
        if (url.scheme() == QLatin1String("https") && url.host() == QLatin1String("127.0.0.1"))
            settings.endpoints = { endpoint.toStdString() };
        else
            print_error_line("TINDREL_TEST_UPDATER_ENDPOINT ignored: only https://127.0.0.1 is accepted");
    }
    if (QByteArray const key = qgetenv("TINDREL_TEST_UPDATER_PUBKEY"); !key.isEmpty())
        settings.pubkey = key.toStdString();
    if (QByteArray const ca = qgetenv("TINDREL_TEST_UPDATER_CA_FILE"); !ca.isEmpty())
        trusted = QSslCertificate::fromPath(QString::fromUtf8(ca));
}
#endif

} // namespace

std::unique_ptr<Updater> make_program_updater(context::UpdaterConfig const& config, AppHandle& app)
{
    UpdaterSettings settings;
    settings.endpoints = config.endpoints;
    settings.pubkey = config.pubkey;
    settings.current_version = std::string(context::VERSION_TEXT);
    // Taken now: once an update replaced the file, the running program's own path reads "(deleted)".
    settings.program_path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath().toStdString();
#ifdef TINDREL_NO_SELF_UPDATE
    // Built for a package: the package manager brings every update.
    settings.installable = false;
#else
    settings.installable = program_can_replace_itself(settings.program_path);
#endif
    QList<QSslCertificate> trusted;
#ifdef TINDREL_TEST_HOOKS
    apply_test_hooks(settings, trusted);
#endif
    // A start finds what an update killed midway (or a crash) left beside the program; a running download's
    // file is locked by its writer and stays.
    if (!settings.program_path.empty())
        (void)remove_abandoned_update_files(settings.program_path); // dropped: a file that cannot go stays, harmless
    // One thread of its own, started with the first download, writes and installs; the application handle
    // lives as long as the program, as the updater does.
    auto worker = std::make_shared<std::unique_ptr<SerialWorker>>();
    Updater::RunAside aside = [&app, worker](std::function<void()> work, std::function<void()> then) {
        if (!*worker) {
            auto started = SerialWorker::start("update-writer");
            if (!started) {
                // Without a thread the work runs here: slower for the windows, but the update still installs.
                print_error_line(started.error());
                work();
                then();
                return;
            }
            *worker = std::move(*started);
        }
        (*worker)->run([&app, work = std::move(work), then = std::move(then)]() mutable {
            work();
            (void)app.post(std::move(then)); // dropped: the loop is gone, so is the page that asked
        });
    };
    return std::make_unique<Updater>(
        std::move(settings), std::make_shared<QtHttpClient>(std::move(trusted)), std::move(aside));
}

Result<void> restart_program(AppHandle& app, std::filesystem::path const& program)
{
    std::vector<std::string> arguments;
    for (QString const& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    // The new start must not find this one still holding the program's name on the session bus: it would only
    // ask this one to show its popover and end.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString const service = QString::fromUtf8(context::IDENTIFIER.data(), qsizetype(context::IDENTIFIER.size()));
    bool const released = bus.isConnected() && bus.unregisterService(service);
    // Only standard input, output and error go to the new start: the web engine's helper processes and the
    // debugging port end with this one. Its standard error is the one the user started this one with, not the
    // /dev/null that keeps the web engine quiet here: the new start quiets its own engine.
    if (auto started = start_program_detached(program, arguments, ChildStandardError::Diagnostics); !started) {
        if (released)
            (void)bus.registerService(service); // this start runs on, so it keeps answering later starts
        return Err("Failed to restart: " + started.error());
    }
    app.exit(0);
    return {};
}

} // namespace tindrel::framework
