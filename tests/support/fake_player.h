#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tindrel::testing {

// A stand-in sound player: a shell script in its own temporary folder that notes each argument
// it was run with and exits with a chosen status (or kills itself with a signal).
struct PlayerExit {
    int status { 0 };
    int signal { 0 };
};

class FakePlayer final {
public:
    explicit FakePlayer(PlayerExit exit = {});
    ~FakePlayer();
    FakePlayer(FakePlayer const&) = delete;
    FakePlayer& operator=(FakePlayer const&) = delete;

    std::string path() const { return m_script.string(); }
    std::filesystem::path const& directory() const { return m_directory; }
    // The argument of every run, in order.
    std::vector<std::string> runs() const;

private:
    std::filesystem::path m_directory;
    std::filesystem::path m_script;
    std::filesystem::path m_log;
};

} // namespace tindrel::testing
