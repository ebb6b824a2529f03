/*
 * Writes a shell script that logs its first argument and then ends as requested, so a test can
 * launch a real process and read back what it received.
 */
#include "support/fake_player.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace tindrel::testing {

FakePlayer::FakePlayer(PlayerExit exit)
{
    static std::atomic<int> counter { 0 };
    m_directory = std::filesystem::temp_directory_path()
        / ("tindrel-player-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(m_directory);
    std::filesystem::create_directories(m_directory);
    m_script = m_directory / "player";
    m_log = m_directory / "runs.log";

    std::ofstream script(m_script);
    script << "#!/bin/sh\n";
    script << "printf '%s\\n' \"$1\" >> '" << m_log.string() << "'\n";
    // `$$` is the script's own process id, so a fatal signal ends it before the exit line, after
    // the argument is logged.
    if (exit.signal != 0)
        script << "kill -" << exit.signal << " $$\n";
    script << "exit " << exit.status << "\n";
    // Closing flushes the text; Linux also refuses to execute a file still open for writing.
    script.close();
    std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
}

FakePlayer::~FakePlayer()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

std::vector<std::string> FakePlayer::runs() const
{
    std::vector<std::string> lines;
    // Before the first run no log exists, so the stream fails to open and the result is empty.
    std::ifstream log(m_log);
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

} // namespace tindrel::testing
