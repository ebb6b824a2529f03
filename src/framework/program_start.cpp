#include "framework/program_start.h"

#include "framework/diagnostics.h"
#include "framework/text.h"

#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tindrel::framework {

namespace {

// Owns the spawn attributes so that every way out destroys them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions {};
    posix_spawnattr_t attributes {};
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    SpawnSetup(SpawnSetup const&) = delete;
    SpawnSetup& operator=(SpawnSetup const&) = delete;
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
};

} // namespace

std::expected<pid_t, int> start_program(
    std::string const& program, std::vector<std::string> const& arguments, ProgramStartOptions options)
{
    SpawnSetup setup;
    // Before the descriptors are closed: the copy of the user's standard error is one of them.
    int const diagnostics = diagnostic_output();
    if (options.standard_error == ChildStandardError::Diagnostics && diagnostics != STDERR_FILENO) {
        if (int const error = posix_spawn_file_actions_adddup2(&setup.actions, diagnostics, STDERR_FILENO); error != 0)
            return std::unexpected(error);
    }
    // Descriptors opened without close-on-exec (Qt's and the web engine's among them) are closed in the child
    // between fork and exec, whatever thread opened them.
    if (int const error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3); error != 0)
        return std::unexpected(error);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.own_process_group) {
        (void)posix_spawnattr_setpgroup(&setup.attributes, 0); // cannot fail
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    (void)posix_spawnattr_setsigmask(&setup.attributes, &none); // cannot fail with a valid set
    (void)posix_spawnattr_setsigdefault(&setup.attributes, &all);
    (void)posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    // glibc's posix_spawn answers only once the exec succeeded or failed (and reaps a child whose exec failed),
    // so a program file that cannot run is reported here rather than by a child that ends at once.
    int const error = options.search_path
        ? posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)
        : posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0)
        return std::unexpected(error);
    return pid;
}

Result<pid_t> start_program_detached(
    std::filesystem::path const& program, std::vector<std::string> const& arguments, ChildStandardError standard_error)
{
    auto started = start_program(program.string(), arguments, { .standard_error = standard_error });
    if (!started)
        return Err(format_text("could not start {}: {}", program.string(), std::strerror(started.error())));
    return *started;
}

} // namespace tindrel::framework
