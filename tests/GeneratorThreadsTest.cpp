// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over of values from the window's thread to the audio thread: the
// latest-value mailbox on its own and under two threads that drive it hard,
// and the generator rendering while its settings change all the time. Run
// under ThreadSanitizer in its own build, where any data race fails it.

#include "generator/SignalGenerator.h"
#include "generator/TripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

/// A value that shows whether it was read whole: every word follows from the
/// sequence number.
struct Stamped {
    std::uint64_t sequence = 0;
    std::array<std::uint64_t, 15> words{};

    static Stamped make(std::uint64_t sequence)
    {
        Stamped s;
        s.sequence = sequence;
        for (std::size_t i = 0; i < s.words.size(); ++i)
            s.words[i] = sequence * 0x9E3779B97F4A7C15ull + i;
        return s;
    }

    bool whole() const { return *this == make(sequence); }
    bool operator==(const Stamped&) const = default;
};

TEST(TripleBuffer, GivesTheInitialValueUntilTheFirstPublishedIsTaken)
{
    TripleBuffer<Stamped> box(Stamped::make(7));
    EXPECT_FALSE(box.refresh());
    EXPECT_EQ(box.current().sequence, 7u);
    box.publish(Stamped::make(8));
    EXPECT_EQ(box.current().sequence, 7u); // not taken yet
    EXPECT_TRUE(box.refresh());
    EXPECT_EQ(box.current(), Stamped::make(8));
    EXPECT_FALSE(box.refresh());
    EXPECT_EQ(box.current().sequence, 8u);
}

TEST(TripleBuffer, TheLatestValueWinsAndOlderOnesAreDropped)
{
    TripleBuffer<Stamped> box;
    for (std::uint64_t s = 1; s <= 5; ++s)
        box.publish(Stamped::make(s));
    EXPECT_TRUE(box.refresh());
    EXPECT_EQ(box.current(), Stamped::make(5));
    EXPECT_FALSE(box.refresh());

    // Alternating, every value is taken; no slot is handed out twice.
    for (std::uint64_t s = 6; s <= 20; ++s) {
        box.publish(Stamped::make(s));
        if (s % 3 == 0)
            box.publish(Stamped::make(s * 100)); // overwrites s before it is taken
        ASSERT_TRUE(box.refresh());
        EXPECT_EQ(box.current().sequence, s % 3 == 0 ? s * 100 : s);
    }
}

// The reader must only ever see whole values, never an older one after a
// newer, and in the end the last one.
TEST(TripleBuffer, ReaderSeesWholeValuesInOrderWhileTheWriterRuns)
{
    constexpr std::uint64_t Last = 200000;
    TripleBuffer<Stamped> box;
    std::atomic<bool> failed{false};
    std::thread reader([&] {
        std::uint64_t seen = 0;
        while (seen != Last) {
            if (!box.refresh())
                continue;
            const Stamped& value = box.current();
            if (!value.whole() || value.sequence < seen) {
                failed = true;
                return;
            }
            seen = value.sequence;
        }
    });
    for (std::uint64_t s = 1; s <= Last; ++s)
        box.publish(Stamped::make(s));
    reader.join();
    EXPECT_FALSE(failed);
}

// An audio thread renders pieces of any length while the window's thread
// sets new settings as fast as it can.
TEST(SignalGeneratorThreads, RendersWhileTheSettingsChange)
{
    SignalGenerator generator;
    std::atomic<bool> done{false};
    std::atomic<long> pieces{0};
    std::atomic<bool> beyond{false};
    std::thread audio([&] {
        std::vector<std::int16_t> buffer(2 * 4096);
        std::minstd_rand random(3);
        while (!done.load(std::memory_order_acquire)) {
            const std::size_t frames = 1 + random() % 4096;
            generator.render(buffer.data(), frames);
            for (std::size_t i = 0; i < 2 * frames; ++i)
                beyond = beyond || buffer[i] == -32768;
            ++pieces;
        }
    });
    const Waveform waveforms[] = {Waveform::Sine,     Waveform::Square,     Waveform::Triangle,
                                  Waveform::Sawtooth, Waveform::WhiteNoise, Waveform::PinkNoise};
    std::minstd_rand random(7);
    for (int i = 0; i < 20000 || pieces.load() < 200; ++i) {
        GeneratorSettings s;
        s.outputOn = random() % 8 != 0;
        s.left.waveform = waveforms[random() % 6];
        s.left.frequencyHz = 1.0 + random() % 20000;
        s.left.levelDbfs = -static_cast<double>(random() % 101);
        s.right = s.left;
        s.right.waveform = random() % 2 ? Waveform::SameAsLeft : waveforms[random() % 6];
        s.right.frequencyHz = 1.0 + random() % 20000;
        s.rightPhaseDegrees = random() % 361;
        s.noiseSeed = random();
        generator.setSettings(s);
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_FALSE(beyond);
}

} // namespace
