// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program plays, recorded by a client that shares none of its code:
// a null sink of its own in the private PulseAudio server
// (scripts/with-test-env.sh --audio) and parec on its monitor.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace sink {

/// The null sink the output tests play to, apart from the test signal's
/// "testsink": nothing else plays into it.
inline constexpr const char* Name = "outsink";
inline constexpr const char* Description = "OutputSink";

/// Loads the sink (once per server) and reads its monitor once, so that a
/// fresh null sink has stopped sleeping in 2 s chunks. False when the
/// server would not.
inline bool Prepare()
{
    const std::string load = std::string("pactl list short sinks | grep -q '\t") + Name
        + "\t' || pactl load-module module-null-sink sink_name=" + Name
        + " rate=44100 channels=2 format=s16le sink_properties=device.description=" + Description + " >/dev/null";
    if (std::system(load.c_str()) != 0)
        return false;
    const std::string warm = std::string("test $(timeout 5 parec -d ") + Name
        + ".monitor --raw --latency-msec=10 2>/dev/null | head -c 4410 | wc -c) = 4410";
    return std::system(warm.c_str()) == 0;
}

/// parec on the sink's monitor, writing raw 16-bit stereo at 44100 Hz to a
/// file from construction until stop().
class Recorder {
public:
    explicit Recorder(std::string path, std::string device = std::string(Name) + ".monitor")
        : m_path(std::move(path))
    {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string deviceArgument = "--device=" + device;
        const char* argv[] = {"parec",         "--raw",       "--format=s16le",       "--rate=44100",
                              "--channels=2", "--latency-msec=20", deviceArgument.c_str(), nullptr};
        if (posix_spawnp(&m_pid, "parec", &files, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Recorder() { stop(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool started() const { return m_pid > 0; }

    /// Waits until parec has written \a seconds of sound, at most \a limitMs:
    /// a null sink that nobody recorded from sleeps in long chunks, and what
    /// is played before it wakes comes late. False when it never flowed.
    bool waitForFlow(double seconds = 0.3, int limitMs = 5000) const
    {
        const auto wanted = static_cast<std::uintmax_t>(seconds * 44100) * 4;
        for (int waited = 0; waited < limitMs; waited += 20) {
            std::error_code error;
            if (std::filesystem::file_size(m_path, error) >= wanted && !error)
                return true;
            ::usleep(20'000);
        }
        return false;
    }

    /// Ends parec (SIGINT, as a user would) and returns what it recorded.
    std::vector<std::int16_t> stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGINT);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        // Read whole: a minute of stereo is 10 MB, which a character at a
        // time took seconds in the sanitizer build.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(m_path, error);
        std::vector<char> bytes(error ? 0 : static_cast<std::size_t>(size));
        std::ifstream in(m_path, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i])
                                                   | static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
        return samples;
    }

private:
    std::string m_path;
    pid_t m_pid = -1;
};

/// The frames of \a interleaved from the first that is not silent to the
/// last that is not, as interleaved stereo.
inline std::vector<std::int16_t> Sounding(const std::vector<std::int16_t>& interleaved)
{
    std::size_t first = 0;
    std::size_t end = interleaved.size() / 2;
    while (first < end && interleaved[2 * first] == 0 && interleaved[2 * first + 1] == 0)
        ++first;
    while (end > first && interleaved[2 * end - 2] == 0 && interleaved[2 * end - 1] == 0)
        --end;
    return {interleaved.begin() + static_cast<std::ptrdiff_t>(2 * first),
            interleaved.begin() + static_cast<std::ptrdiff_t>(2 * end)};
}

} // namespace sink
