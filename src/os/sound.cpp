#include "os/sound.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <expected>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace tindrel::os {

namespace {

    std::mutex SOUND_MUTEX;
    std::optional<TimerSound> TIMER_SOUND;

    std::string describe_exit(int status)
    {
        if (WIFEXITED(status))
            return "exit status: " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) {
            int const signal = WTERMSIG(status);
            std::string text = "signal: " + std::to_string(signal);
            if (char const* name = ::sigabbrev_np(signal))
                text += std::string(" (SIG") + name + ")";
            return text;
        }
        return "wait status: " + std::to_string(status);
    }

    std::string system_error_text(int error) { return std::generic_category().message(error); }

    struct SpawnFailure {
        int error;
    };

    // Starts the player with a clean signal mask: the calling worker's mask must not leak into it.
    std::expected<pid_t, SpawnFailure> spawn_player(std::string const& player, std::filesystem::path const& sound_file)
    {
        posix_spawnattr_t attributes;
        if (int const error = ::posix_spawnattr_init(&attributes); error != 0)
            return std::unexpected(SpawnFailure { error });
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        ::posix_spawnattr_setsigmask(&attributes, &empty);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::string program = player;
        std::string argument = sound_file.string();
        char* argv[] = { program.data(), argument.data(), nullptr };
        pid_t child = 0;
        int const error = ::posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
        ::posix_spawnattr_destroy(&attributes);
        if (error != 0)
            return std::unexpected(SpawnFailure { error });
        return child;
    }

} // namespace

std::filesystem::path chime_path_for_executable(std::filesystem::path const& executable)
{
    std::filesystem::path const directory = executable.parent_path();
    std::filesystem::path const in_build = directory / "sounds" / "phase-chime.wav";
    std::error_code failed;
    if (std::filesystem::exists(in_build, failed))
        return in_build;
    return (directory.parent_path() / "share" / "tindrel" / "phase-chime.wav").lexically_normal();
}

std::filesystem::path default_chime_path()
{
    std::error_code failed;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        executable = std::filesystem::current_path(failed) / "tindrel";
    return chime_path_for_executable(executable);
}

TimerSound default_timer_sound() { return TimerSound { { "paplay", "pw-play", "aplay" }, default_chime_path() }; }

void install_timer_sound(TimerSound sound)
{
    std::lock_guard lock(SOUND_MUTEX);
    TIMER_SOUND = std::move(sound);
}

TimerSound installed_timer_sound()
{
    std::lock_guard lock(SOUND_MUTEX);
    if (!TIMER_SOUND)
        TIMER_SOUND = default_timer_sound();
    return *TIMER_SOUND;
}

Result<void> play_sound(TimerSound const& sound)
{
    std::optional<pid_t> child;
    int start_error = ENOENT;
    for (auto const& player : sound.players) {
        auto spawned = spawn_player(player, sound.sound_file);
        if (spawned) {
            child = *spawned;
            break;
        }
        // A missing player hands over to the next one; a player that is there but will not
        // start is the more useful reason to report.
        if (start_error == ENOENT)
            start_error = spawned.error().error;
    }
    if (!child)
        return Err("Failed to play timer sound: " + system_error_text(start_error));

    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(*child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
        return Err("Failed to play timer sound: " + system_error_text(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Err("Timer sound failed: " + describe_exit(status));
    return {};
}

} // namespace tindrel::os
