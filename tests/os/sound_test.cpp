/*
 * Checks how a sound player is chosen, started, timed and reported, with small scripts in place of
 * the real players, and where the chime file is looked for. The scripts leave traces in files or
 * on standard output, which the tests read after play_sound returns; it waits for the player, so
 * the traces are there by then. One group of tests points PATH at a folder of such scripts, so the
 * bare names of the default players are found there. The others name their players by full path.
 */
#include "os/sound.h"

#include "support/fake_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace tindrel::os {
namespace {

    // The error text, or "success".
    template <typename T> std::string error_of(Result<T> const& result)
    {
        // Turns both outcomes into text, so one comparison covers success and failure and a
        // mismatch shows the message.
        return result ? std::string("success") : result.error();
    }

    using ::testing::ElementsAre;
    using testing::FakePlayer;
    using ::testing::IsEmpty;
    using testing::PlayerExit;

    TEST(Sound, plays_the_sound_file_with_the_first_player_that_starts)
    {
        FakePlayer first;
        FakePlayer second;
        // The first path does not exist and is passed over, the next one plays, and the last must
        // stay unused once a player has succeeded.
        auto played
            = play_sound(TimerSound { { "/nonexistent/paplay", first.path(), second.path() }, "/tmp/chime.wav" });
        EXPECT_TRUE(played);
        EXPECT_THAT(first.runs(), ElementsAre("/tmp/chime.wav"));
        EXPECT_THAT(second.runs(), IsEmpty());
    }

    TEST(Sound, failures_name_every_player_tried_and_how_it_failed)
    {
        FakePlayer exits_2(PlayerExit { .status = 2 });
        FakePlayer killed(PlayerExit { .signal = 9 });
        FakePlayer not_executable;
        // With no execute permission the system refuses to start the file, for root too, which
        // must be reported differently from a file that is missing.
        std::filesystem::permissions(not_executable.path(), std::filesystem::perms::owner_read);

        struct Case {
            std::vector<std::string> players;
            std::string error;
        };
        // The opening words tell two situations apart: "Failed to play timer sound" when no player
        // could be started, "Timer sound failed" once one ran and ended badly, even if a later one
        // is missing. The closing hint names packages for the players known by name, such as
        // alsa-utils for aplay; the fake players' paths add none.
        Case const cases[] = {
            { { "/nonexistent/paplay", "/nonexistent/aplay" },
                "Failed to play timer sound: tried /nonexistent/paplay (not installed), /nonexistent/aplay (not "
                "installed); a player comes with pulseaudio-utils or alsa-utils" },
            { {}, "Failed to play timer sound: no sound player is configured" },
            { { not_executable.path(), "/nonexistent/pw-play" },
                "Failed to play timer sound: tried " + not_executable.path()
                    + " (Permission denied), /nonexistent/pw-play (not installed); a player comes with pipewire-bin" },
            { { exits_2.path() }, "Timer sound failed: tried " + exits_2.path() + " (exit status: 2)" },
            { { killed.path(), "/nonexistent/aplay" },
                "Timer sound failed: tried " + killed.path()
                    + " (signal: 9 (SIGKILL)), /nonexistent/aplay (not installed); a player comes with alsa-utils" },
        };
        for (auto const& test : cases) {
            auto played = play_sound(TimerSound { test.players, "/tmp/chime.wav" });
            EXPECT_EQ(error_of(played), test.error);
        }
    }

    // The system's players as the program names them, found on PATH: here one folder of stand-ins.
    class SoundPlayersOnPath : public ::testing::Test {
    protected:
        void SetUp() override
        {
            char const* path = std::getenv("PATH");
            // Copied before PATH is replaced, as the pointer from getenv may not outlive setenv.
            // From here on PATH holds one folder, so programs such as sleep are no longer found by
            // name.
            m_saved_path = path ? path : "";
            ::setenv("PATH", m_bin.directory().c_str(), 1);
        }
        void TearDown() override { ::setenv("PATH", m_saved_path.c_str(), 1); }

        // A player named `name` in the PATH folder that exits with `status` and notes each run.
        std::filesystem::path add_player(std::string const& name, int status)
        {
            std::filesystem::path const script = m_bin.directory() / name;
            // The script uses shell built-ins alone because PATH offers nothing else. A script
            // named paplay appends its first argument to paplay.runs beside it. The temporary
            // stream closes the file at the end of the statement; starting a file still open for
            // writing would fail.
            std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << script.string() << ".runs'\nexit " << status
                                  << "\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            return script;
        }
        // A player that never ran has no log, which reads as an empty text.
        static std::string runs_of(std::filesystem::path const& script)
        {
            std::ifstream log(script.string() + ".runs");
            return std::string(std::istreambuf_iterator<char>(log), {});
        }

        FakePlayer m_bin; // only its folder is used
        std::string m_saved_path;
    };

    TEST_F(SoundPlayersOnPath, a_player_that_starts_and_fails_hands_over_to_the_next)
    {
        // paplay without a sound server exits with an error; pw-play is not installed; aplay plays.
        auto const paplay = add_player("paplay", 1);
        auto const aplay = add_player("aplay", 0);
        // The default players are bare names looked up on PATH, so they resolve to the scripts
        // added above; the sound file is the one field replaced.
        TimerSound sound = default_timer_sound();
        sound.sound_file = "/tmp/chime.wav";

        EXPECT_EQ(error_of(play_sound(sound)), "success");
        // Shows that paplay really was started with the file before aplay took over, and was not
        // merely skipped.
        EXPECT_EQ(runs_of(paplay), "/tmp/chime.wav\n");
        EXPECT_EQ(runs_of(aplay), "/tmp/chime.wav\n");
    }

    TEST_F(SoundPlayersOnPath, when_every_player_fails_the_error_names_them_and_their_packages)
    {
        add_player("paplay", 1);
        add_player("aplay", 1);
        TimerSound sound = default_timer_sound();
        sound.sound_file = "/tmp/chime.wav";

        // The players appear in the order they were tried. All three packages are named although
        // pw-play alone is missing, since the hint covers the known players that were tried,
        // including those that ran and failed.
        EXPECT_EQ(error_of(play_sound(sound)),
            "Timer sound failed: tried paplay (exit status: 1), pw-play (not installed), aplay (exit status: 1); a "
            "player comes with pulseaudio-utils, pipewire-bin or alsa-utils");
    }

    // The player gets the standard streams and nothing else: not the web engine's sockets, not the debugging port,
    // nothing a library opened without close-on-exec.
    TEST_F(SoundPlayersOnPath, a_player_has_only_standard_input_output_and_error_open)
    {
        std::filesystem::path const script = m_bin.directory() / "paplay";
        // Python is named by its full path because PATH is narrowed to the test's folder. The
        // program stands between single quotes for the shell, so it must contain none itself. It
        // tries each descriptor from 0 to 1023 and prints those that fstat accepts; its standard
        // output is the log.
        std::ofstream(script) << "#!/bin/sh\nexec /usr/bin/python3 -S -c '\n"
                                 "import os\n"
                                 "def is_open(fd):\n"
                                 "    try:\n"
                                 "        os.fstat(fd)\n"
                                 "        return True\n"
                                 "    except OSError:\n"
                                 "        return False\n"
                                 "print(*[fd for fd in range(1024) if is_open(fd)])' >> '"
                              << script.string() << ".runs'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // Inheritable on purpose, as descriptors that libraries open without close-on-exec are.
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        // Duplicates the pipe to the lowest free descriptor from 200 up, so closing just the first
        // few descriptors in the player would not be enough.
        int const high = ::fcntl(pipe_ends[0], F_DUPFD, 200);
        ASSERT_GE(high, 200);
        TimerSound sound = default_timer_sound();
        sound.sound_file = "/tmp/chime.wav";

        auto const played = play_sound(sound);
        for (int fd : { pipe_ends[0], pipe_ends[1], high })
            ::close(fd);
        EXPECT_EQ(error_of(played), "success");
        // A descriptor that leaked into the player would show up as a further number, such as 200.
        EXPECT_EQ(runs_of(script), "0 1 2\n");
    }

    TEST(Sound, player_inherits_the_standard_streams)
    {
        FakePlayer player;
        // A player that talks on standard output must reach ours, not a pipe of its own.
        std::string const talker = player.directory() / "talker";
        {
            // The inner block closes the file before it is run; a script still open for writing
            // cannot be started.
            std::ofstream script(talker);
            script << "#!/bin/sh\necho \"playing $1\"\n";
        }
        std::filesystem::permissions(talker, std::filesystem::perms::owner_all);
        ::testing::internal::CaptureStdout();
        // The capture redirects the descriptor itself, so output of a child process that inherits
        // it is caught as well.
        auto played = play_sound(TimerSound { { talker }, "chime.wav" });
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "playing chime.wav\n");
        EXPECT_TRUE(played);
    }

    // A wedged audio server leaves its player running; the player and whatever it started are ended
    // at the limit, so the phase end that waits for it goes on.
    TEST(Sound, a_player_still_running_at_the_time_limit_is_ended_with_what_it_started)
    {
        FakePlayer player;
        std::filesystem::path const started_pid = player.directory() / "started.pid";
        std::string const hanging = player.directory() / "hanging";
        {
            std::ofstream script(hanging);
            // The shell starts a sleep, notes its process number and waits for it. Ending the
            // shell alone would leave the sleep running, which is what the end of this test looks
            // for.
            script << "#!/bin/sh\nsleep 120 &\necho $! > '" << started_pid.string() << "'\nwait\n";
        }
        std::filesystem::permissions(hanging, std::filesystem::perms::owner_all);

        TimerSound sound { { hanging }, "chime.wav" };
        sound.time_limit = std::chrono::milliseconds(300);
        // A steady clock, so a change of the system time cannot disturb the measurement. The upper
        // bound leaves room for a busy machine yet stays far below the 120 seconds of the sleep.
        auto const begun = std::chrono::steady_clock::now();
        auto played = play_sound(sound);
        auto const waited = std::chrono::steady_clock::now() - begun;

        EXPECT_EQ(error_of(played), "Timer sound failed: " + hanging + " did not finish within 300 ms");
        EXPECT_GE(waited, std::chrono::milliseconds(300)) << "ended before its limit";
        EXPECT_LT(waited, std::chrono::seconds(10));
        pid_t sleeper = 0;
        std::ifstream(started_pid) >> sleeper;
        // Without a number read from the file sleeper would stay 0, and as /proc/0 does not exist
        // the check below would take it for ended.
        ASSERT_GT(sleeper, 0);
        // Whoever adopted the orphan reaps it when it likes; a zombie has ended as well.
        auto ended = [](pid_t pid) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string fields;
            if (!std::getline(stat, fields))
                return true;
            // The process name stands in parentheses and may itself contain spaces or parentheses,
            // so the last one is searched for. In "4242 (sleep) Z 1" it is at position 11, and the
            // state letter follows two places on, at 13.
            auto const after_name = fields.rfind(')');
            return after_name != std::string::npos && fields.substr(after_name + 2, 1) == "Z";
        };
        bool gone = false;
        // The end of the process may show a little after play_sound returns, so it is polled up to
        // 200 times, 10 ms apart, for about 2 seconds.
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = ended(sleeper);
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "the sleep the player started still runs";
    }

    TEST(Sound, a_player_that_finishes_in_time_is_waited_for)
    {
        FakePlayer player;
        std::string const slow = player.directory() / "slow";
        {
            std::ofstream script(slow);
            // The status 3 is known only after the script has ended, so finding it in the error
            // proves that the call waited.
            script << "#!/bin/sh\nsleep 0.2\nexit 3\n";
        }
        std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
        TimerSound sound { { slow }, "chime.wav" };
        // 25 times the script's 0.2 seconds, so a slow machine does not run into the limit.
        sound.time_limit = std::chrono::milliseconds(5000);
        EXPECT_EQ(error_of(play_sound(sound)), "Timer sound failed: tried " + slow + " (exit status: 3)");
    }

    TEST(Sound, default_is_the_system_players_with_the_chime_of_the_running_program)
    {
        TimerSound const sound = default_timer_sound();
        EXPECT_THAT(sound.players, ElementsAre("paplay", "pw-play", "aplay"));
        // The running program is the test itself, so the expected path is worked out from its own
        // location and not written down.
        auto const executable = std::filesystem::read_symlink("/proc/self/exe");
        EXPECT_EQ(sound.sound_file, chime_path_for_executable(executable));
    }

    // The chime beside a program in its build directory, else under the prefix the program was installed into.
    TEST(Sound, chime_is_found_beside_a_built_program_or_under_its_install_prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tindrel-chime.XXXXXX").string();
        // mkdtemp replaces the X's in the text it is given, so the pattern must be writable and
        // afterwards holds the folder's real name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        std::filesystem::path const root = pattern;
        // The content is no playable sound: the lookup has to go by whether the file exists.
        auto touch = [&](std::filesystem::path const& relative) {
            std::filesystem::create_directories((root / relative).parent_path());
            std::ofstream(root / relative) << "RIFF";
        };
        touch("build/sounds/phase-chime.wav");
        touch("prefix/share/tindrel/phase-chime.wav");
        touch("both/bin/sounds/phase-chime.wav");
        touch("both/share/tindrel/phase-chime.wav");

        struct Case {
            char const* executable;
            char const* chime;
        };
        // The folder beside the program is tried first. For prefix/bin/tindrel there is no
        // prefix/bin/sounds, so the path goes one level up from bin to prefix/share/tindrel. Where
        // both exist the one beside the program wins. None of the programs is created; their paths
        // are enough.
        Case const cases[] = {
            { "build/tindrel", "build/sounds/phase-chime.wav" },
            { "prefix/bin/tindrel", "prefix/share/tindrel/phase-chime.wav" },
            { "both/bin/tindrel", "both/bin/sounds/phase-chime.wav" },
            // Nowhere: the installed place, which a failed play then names.
            { "empty/bin/tindrel", "empty/share/tindrel/phase-chime.wav" },
        };
        for (auto const& test : cases)
            EXPECT_EQ(chime_path_for_executable(root / test.executable), root / test.chime) << test.executable;
        std::filesystem::remove_all(root);
    }

    TEST(Sound, shipped_chime_is_a_short_wave_file)
    {
        std::ifstream file(
            std::filesystem::path(TINDREL_SOURCE_DIR) / "assets/sounds/phase-chime.wav", std::ios::binary);
        ASSERT_TRUE(file) << "the chime is missing from assets/sounds";
        // Covers the plain layout of a wave file, with the byte rate at 28 and the size of the
        // sound data at 40. Zeroed first, so a file too short to fill it fails the checks below.
        char header[44] {};
        file.read(header, sizeof header);
        EXPECT_EQ(std::string(header, 4), "RIFF");
        EXPECT_EQ(std::string(header + 8, 4), "WAVE");
        // Puts four bytes together, lowest first: 44 AC 00 00 in hexadecimal gives 0xAC44, which
        // is 44100. Each goes through uint8_t because char may be signed, and a byte of 0x80 or
        // more would otherwise fill the upper bits with ones.
        auto le32 = [&](int at) {
            return uint32_t(uint8_t(header[at])) | uint32_t(uint8_t(header[at + 1])) << 8
                | uint32_t(uint8_t(header[at + 2])) << 16 | uint32_t(uint8_t(header[at + 3])) << 24;
        };
        uint32_t const byte_rate = le32(28);
        uint32_t const data_bytes = le32(40);
        // Stops the test here, as the next step divides by this value.
        ASSERT_GT(byte_rate, 0u);
        // Divides as floating point: 44100 bytes at 88200 per second is 0.5 seconds, where whole
        // numbers would give 0.
        double const seconds = double(data_bytes) / byte_rate;
        EXPECT_GT(seconds, 0.2);
        EXPECT_LT(seconds, 2.5);
    }

} // namespace
} // namespace tindrel::os
