#pragma once

#include "framework/result.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tindrel::os {

// How long a player may run before it is ended: a wedged audio server must not hold the timer.
inline constexpr std::chrono::milliseconds TIMER_SOUND_TIME_LIMIT { 5000 };

// The phase chime and the players that may play it, tried in order.
struct TimerSound {
    std::vector<std::string> players;
    std::filesystem::path sound_file;
    std::chrono::milliseconds time_limit { TIMER_SOUND_TIME_LIMIT };
};

// paplay, else pw-play, else aplay, with the chime of the running program.
TimerSound default_timer_sound();
std::filesystem::path default_chime_path();

// The chime of the program at `executable`: beside it in a build directory (sounds/phase-chime.wav), else where
// the install rules put it, share/tindrel/phase-chime.wav under the prefix whose bin/ holds the program.
std::filesystem::path chime_path_for_executable(std::filesystem::path const& executable);

// The sound used by the phase notifications; the default until something else is installed.
void install_timer_sound(TimerSound sound);
TimerSound installed_timer_sound();

// Runs the players in order, each with the sound file as its one argument and the standard streams inherited,
// until one plays it: a player that cannot be started or exits without success hands over to the next. The
// whole chime may take the sound's time limit; a player still running then is ended, with anything it started.
// Fails with "Failed to play timer sound: {}" when no player starts and with "Timer sound failed: {}" when one
// started; the text names every player tried with its outcome, and the packages that provide the known ones.
Result<void> play_sound(TimerSound const& sound);

} // namespace tindrel::os
