#pragma once

#include "context/updater_config.h"
#include "framework/app_handle.h"
#include "framework/result.h"
#include "framework/updater/updater.h"

#include <QList>
#include <QSslCertificate>

#include <filesystem>
#include <memory>

namespace tindrel::framework {

// The updater of the running program: the configured endpoint and key, this version, the program file, and
// whether it may replace that file (never in a build without the self-updater, nor under /usr or where the user
// cannot write).
// Builds made with TINDREL_TEST_HOOKS (never release builds) also read three variables, so that a test can
// point the updater at its own loopback server: TINDREL_TEST_UPDATER_ENDPOINT (an https://127.0.0.1 URL),
// TINDREL_TEST_UPDATER_PUBKEY and TINDREL_TEST_UPDATER_CA_FILE (a PEM certificate trusted for the updater only).
// Removes the update files an earlier start left behind; the work of an install that waits on the disk runs on
// a thread of its own and reports back through `app`.
std::unique_ptr<Updater> make_program_updater(context::UpdaterConfig const& config, AppHandle& app);

// Releases the program's name on the session bus, starts the program file again with the same arguments and
// only standard input, output and error open (standard error: the one the user started this program with), then
// asks the event loop to end with status 0.
Result<void> restart_program(AppHandle& app, std::filesystem::path const& program);

} // namespace tindrel::framework
