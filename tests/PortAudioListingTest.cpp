// SPDX-License-Identifier: GPL-3.0-or-later
// PortAudio read its devices while another thread writes to standard error:
// nothing that thread writes is lost, and what ALSA and JACK say about the
// devices they fail to probe is not written. Run under scripts/with-test-env.sh
// (a private world; no sound server is needed).

#include "capture/PortAudioWaveIn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

TEST(PortAudioListing, OtherThreadsKeepTheirStandardErrorWhileTheDevicesAreRead)
{
    char path[] = "/tmp/ostrel-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(file, STDERR_FILENO), STDERR_FILENO);

    std::atomic<bool> listing{true};
    long written = 0;
    std::thread writer([&] {
        while (listing.load()) {
            char line[32];
            const int n = std::snprintf(line, sizeof line, "marker %ld\n", written);
            if (::write(STDERR_FILENO, line, static_cast<std::size_t>(n)) == n)
                ++written;
            // Some ten thousand lines a second: the file stays small.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // Each listing starts PortAudio afresh, and ends it when nothing else uses it.
    std::size_t devices = 0;
    for (int i = 0; i < 5; ++i)
        devices += PortAudioBackend().inputDevices().size();
    listing = false;
    writer.join();

    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    long markers = 0;
    long other = 0;
    std::string firstOther;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("marker ", 0) == 0) {
            ++markers;
        } else {
            if (other++ == 0)
                firstOther = line;
        }
    }
    std::remove(path);
    std::printf("%ld lines written while PortAudio read its devices (%zu devices)\n", written, devices);
    EXPECT_GT(written, 0);
    EXPECT_EQ(markers, written) << "lines of another thread were lost";
    EXPECT_EQ(other, 0) << "the sound libraries wrote, first: " << firstOther;
}
