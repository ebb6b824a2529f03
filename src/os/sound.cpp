#include "os/sound.h"

#include "framework/program_start.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <expected>
#include <mutex>
#include <optional>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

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

    // Starts the player found on PATH with a clean signal mask (the calling worker's mask must not leak into it) and
    // only the standard streams: the program's other descriptors stay behind. A group of its own, so a player that
    // overruns is ended together with anything it started.
    std::expected<pid_t, SpawnFailure> spawn_player(std::string const& player, std::filesystem::path const& sound_file)
    {
        auto started = framework::start_program(
            player, { sound_file.string() }, { .search_path = true, .own_process_group = true });
        if (!started)
            return std::unexpected(SpawnFailure { started.error() });
        return *started;
    }

    struct Finished {
        int status;
    };
    struct StillRunning { };
    using WaitOutcome = std::expected<std::variant<Finished, StillRunning>, int>;

    // Waits for the child until the deadline without blocking past it; the error is errno.
    WaitOutcome wait_until(pid_t child, std::chrono::steady_clock::time_point deadline)
    {
        constexpr auto poll_interval = std::chrono::milliseconds(10);
        for (;;) {
            int status = 0;
            pid_t const waited = ::waitpid(child, &status, WNOHANG);
            if (waited == child)
                return Finished { status };
            if (waited < 0 && errno != EINTR)
                return std::unexpected(errno);
            auto const now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return StillRunning {};
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(poll_interval, deadline - now));
        }
    }

    // Ends the player's whole group and reaps the player, so nothing of it outlives the phase end.
    void end_player(pid_t child)
    {
        ::kill(-child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }

    // The Debian packages of the players the program knows, as "a, b or c".
    std::string packages_of(std::vector<std::string> const& players)
    {
        static constexpr std::pair<std::string_view, std::string_view> PACKAGES[] {
            { "paplay", "pulseaudio-utils" },
            { "pw-play", "pipewire-bin" },
            { "aplay", "alsa-utils" },
        };
        std::vector<std::string_view> named;
        for (auto const& player : players) {
            std::string const name = std::filesystem::path(player).filename().string();
            for (auto const& [program, package] : PACKAGES) {
                if (name == program && std::ranges::find(named, package) == named.end())
                    named.push_back(package);
            }
        }
        std::string text;
        for (size_t index = 0; index < named.size(); ++index) {
            if (index > 0)
                text += index + 1 == named.size() ? " or " : ", ";
            text += named[index];
        }
        return text;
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
    // One line per player tried, for the error when none plays the sound.
    std::vector<std::string> tried;
    bool any_started = false;
    auto const deadline = std::chrono::steady_clock::now() + sound.time_limit;
    for (auto const& player : sound.players) {
        auto spawned = spawn_player(player, sound.sound_file);
        if (!spawned) {
            int const error = spawned.error().error;
            tried.push_back(player + " (" + (error == ENOENT ? "not installed" : system_error_text(error)) + ")");
            continue;
        }
        any_started = true;
        auto outcome = wait_until(*spawned, deadline);
        if (!outcome) {
            end_player(*spawned);
            tried.push_back(player + " (" + system_error_text(outcome.error()) + ")");
            continue;
        }
        // The limit is for the whole chime: a wedged audio server would wedge the next player as well.
        if (std::holds_alternative<StillRunning>(*outcome)) {
            end_player(*spawned);
            return Err("Timer sound failed: " + player + " did not finish within "
                + std::to_string(sound.time_limit.count()) + " ms");
        }
        int const status = std::get<Finished>(*outcome).status;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return {};
        // A player that starts but cannot play (paplay without a sound server) hands over to the next.
        tried.push_back(player + " (" + describe_exit(status) + ")");
    }

    std::string text = any_started ? "Timer sound failed: " : "Failed to play timer sound: ";
    if (tried.empty())
        return Err(text + "no sound player is configured");
    text += "tried ";
    for (size_t index = 0; index < tried.size(); ++index)
        text += (index > 0 ? ", " : "") + tried[index];
    if (auto const packages = packages_of(sound.players); !packages.empty())
        text += "; a player comes with " + packages;
    return Err(text);
}

} // namespace tindrel::os
