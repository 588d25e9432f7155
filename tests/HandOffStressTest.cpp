// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-off of buffers between an audio thread and the window's thread,
// driven hard: a device thread delivers at a hundred times real time while
// the window's side queues, takes back, resets, reopens and closes. Every
// buffer handed back must be whole (its frames consecutive), come back once,
// and belong to the opening it was queued with. Run under ThreadSanitizer in
// its own build, where any data race fails it.

#include "support/SoundTestHelpers.h"
#include "capture/UWavein.h"
#include "capture/WaveInBackend.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t FramesPerChunk = 441; // 10 ms of sound
constexpr auto ChunkInterval = std::chrono::microseconds(100); // 100 x real time

/// A device whose input comes from a thread of its own, as a sound card's
/// does: a running frame count in both channels.
class ThreadedStream : public WaveInStream {
public:
    using WaveInStream::WaveInStream;
    ~ThreadedStream() override { stopInput(); }

protected:
    MMRESULT startInput() override
    {
        m_running = true;
        m_thread = std::thread([this] {
            std::vector<std::int16_t> chunk(2 * FramesPerChunk);
            while (m_running.load(std::memory_order_acquire)) {
                for (std::size_t f = 0; f < FramesPerChunk; ++f) {
                    const auto value = static_cast<std::int16_t>(m_nextFrame++ & 0x7FFF);
                    chunk[2 * f] = value;
                    chunk[2 * f + 1] = value;
                }
                record(reinterpret_cast<const char*>(chunk.data()), chunk.size() * sizeof(std::int16_t));
                std::this_thread::sleep_for(ChunkInterval);
            }
        });
        return MMSYSERR_NOERROR;
    }

    MMRESULT stopInput() override
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        return MMSYSERR_NOERROR;
    }

private:
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::uint64_t m_nextFrame = 0; // the device thread's alone
};

class ThreadedDevice : public WaveInBackend {
public:
    UINT deviceCount() override { return 1; }
    WaveInStream* open(UINT, const WAVEFORMATEX& format, HWND window, DWORD_PTR instance, MMRESULT&) override
    {
        return new ThreadedStream(window, format, instance);
    }
};

/// The window's side: checks every buffer handed back and queues the next.
class Owner : public QObject {
public:
    TWaveIn* recorder = nullptr;
    std::set<DWORD_PTR> openings;              // the instance of every opening made
    std::map<DWORD_PTR, long> foreignOf;       // buffers of an opening since replaced, by opening
    long buffers = 0;
    long broken = 0;
    long foreign = 0;
    long strays = 0; // of no opening made, or of one not yet replaced
    long twice = 0;

    bool event(QEvent* e) override
    {
        if (e->type() != WimDataEvent::EventType)
            return QObject::event(e);
        const auto* data = static_cast<WimDataEvent*>(e);
        if (!recorder || data->instance() != recorder->Instance) {
            // Of an earlier opening: not to be read, only counted.
            ++foreign;
            ++foreignOf[data->instance()];
            if (!openings.count(data->instance()) || (recorder && data->instance() > recorder->Instance))
                ++strays;
            return true;
        }
        WAVEHDR* header = data->header();
        if (header->dwFlags & WHDR_INQUEUE)
            ++twice;
        const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
        const std::size_t frames = header->dwBytesRecorded / 4;
        for (std::size_t f = 1; f < frames; ++f) {
            if (samples[2 * f] != ((samples[2 * f - 2] + 1) & 0x7FFF) || samples[2 * f + 1] != samples[2 * f]) {
                ++broken;
                break;
            }
        }
        ++buffers;
        recorder->BuffersDone += 1;
        recorder->AddNextBuffer();
        return true;
    }
};

} // namespace

TEST(HandOff, BuffersComeBackWholeOnceAndToTheirOwnOpeningUnderLoad)
{
    ThreadedDevice device;
    WaveInBackend* previous = SetWaveInBackend(&device);
    Owner owner;
    std::mt19937 random(12345);
    long reopenings = 0;
    long closings = 0;

    // The run ends once it has done enough to prove something, not after a
    // time, so that a slow build or a busy machine makes it longer rather than
    // weaker; the time limit only keeps a fault from hanging it.
    constexpr long EnoughBuffers = 1200;
    constexpr long EnoughClosings = 40;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    while ((owner.buffers < EnoughBuffers || closings < EnoughClosings)
           && std::chrono::steady_clock::now() < limit) {
        auto recorder = std::make_unique<TWaveIn>(&owner, 17640, 4);
        SetCdStereoFormat(*recorder->Format);
        owner.recorder = recorder.get();
        const int openings = 1 + static_cast<int>(random() % 4);
        for (int opening = 0; opening < openings; ++opening) {
            recorder->Open();
            owner.openings.insert(recorder->Instance);
            ASSERT_TRUE(recorder->Start()) << recorder->LastError;
            ++reopenings;
            const int turns = static_cast<int>(random() % 200);
            for (int turn = 0; turn < turns; ++turn) {
                recorder->DeviceHandle->postFullBuffers();
                QCoreApplication::sendPostedEvents(&owner);
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            }
        }
        recorder->Stop();
        QCoreApplication::sendPostedEvents(&owner);
        owner.recorder = nullptr;
        recorder.reset();
        ++closings;
        // Whatever was still posted belongs to a recorder that is gone.
        QCoreApplication::sendPostedEvents(&owner);
    }
    SetWaveInBackend(previous);

    std::printf("%ld buffers over %ld openings and %ld closings; %ld of replaced openings\n", owner.buffers,
                reopenings, closings, owner.foreign);
    EXPECT_GE(owner.buffers, EnoughBuffers) << "the device delivered too little to prove anything in 200 s";
    EXPECT_GE(closings, EnoughClosings);
    EXPECT_EQ(owner.broken, 0) << "buffers whose frames are not consecutive";
    EXPECT_EQ(owner.twice, 0) << "buffers handed back while still queued";
    // Every opening replaced hands its queued buffers back, under its own
    // instance: some arrive after the next opening, never more than the four
    // buffers an opening has, and never under an instance nobody opened.
    EXPECT_GT(owner.foreign, 0) << "no opening was replaced while it had buffers queued";
    EXPECT_EQ(owner.strays, 0) << "buffers under an instance of no earlier opening";
    long most = 0;
    for (const auto& [instance, count] : owner.foreignOf)
        most = std::max(most, count);
    EXPECT_LE(most, 4) << "an opening handed back more buffers than it had";
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
