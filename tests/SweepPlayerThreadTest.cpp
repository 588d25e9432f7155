// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep's player rendered on an audio thread of the test's own while
// the window thread asks how far it is, as an output stream and the
// measurement do. In a ThreadSanitizer build (label "threads") any data
// race fails it.

#include "response/SweepPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

TEST(SweepPlayerThreads, TheWindowThreadSeesTheEndOnlyAfterEveryFrameWasHandedOut)
{
    for (int round = 0; round < 20; ++round) {
        std::vector<std::int16_t> frames(2 * 20000);
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i] = static_cast<std::int16_t>(i % 1000);
        SweepPlayer player(frames);
        std::vector<std::int16_t> played;
        played.reserve(frames.size() + 2 * 512);
        std::atomic<bool> quit{false};
        std::thread audio([&] {
            std::int16_t piece[2 * 512];
            // Audio thread: renders pieces until told to quit.
            while (!quit.load(std::memory_order_acquire)) {
                player.render(piece, 512);
                if (played.size() < frames.size())
                    played.insert(played.end(), piece, piece + 2 * 512);
            }
        });
        std::size_t seen = 0;
        while (!player.finished()) {
            const std::size_t now = player.framesHandedOut();
            EXPECT_GE(now, seen);
            seen = now;
        }
        EXPECT_EQ(player.framesHandedOut(), 20000u);
        quit.store(true, std::memory_order_release);
        audio.join();
        played.resize(frames.size());
        EXPECT_EQ(played, frames);
    }
}
