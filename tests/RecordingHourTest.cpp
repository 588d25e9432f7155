// SPDX-License-Identifier: GPL-3.0-or-later
// An hour of input (36000 buffers) through a live main window, as fast as
// the buffer cycle and the recorder's writer run, recorded to FLAC: the file
// holds exactly 158,760,000 frames, one unbroken run of a counting ramp.

#include "CountingRamp.h"
#include "ScopeFixture.h"
#include "recording/InputRecorder.h"
#include "shell/InputRecording.h"
#include "support/SoundTestHelpers.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <thread>

TEST_F(ScopeFixture, AnHourOfInputIsRecordedFrameForFrame)
{
    constexpr int Buffers = 36000;
    constexpr std::uint32_t BufferFrames = 4410;
    device.setCallLog(false);
    const QString path = dir.filePath("hour.flac");
    InputRecording& recording = *form->RecordInput;
    ASSERT_EQ(recording.Start(path, RecordingFileType::Flac), "");
    std::vector<std::int16_t> buffer(2 * BufferFrames);
    QElapsedTimer clock;
    clock.start();
    long waits = 0;
    for (int k = 0; k < Buffers; ++k) {
        FillRamp(buffer.data(), static_cast<std::uint32_t>(k) * BufferFrames, BufferFrames);
        Cycle(buffer);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(recording.IsRecording()) << "stopped at buffer " << k;
        // Real input comes a buffer every 100 ms; here the cycle may outrun
        // the encoder, and waits for it rather than fill the hand-off.
        while (recording.Recorder()->buffersWaiting() > InputRecorder::Slots / 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++waits;
        }
    }
    const qint64 fedMs = clock.elapsed();
    recording.Stop();
    ASSERT_TRUE(RunUntil([&] { return recording.Recorder() == nullptr; }, 120000));
    const qint64 closedMs = clock.elapsed();
    EXPECT_EQ(recording.StopNotice(), "");

    const RampFile seen = ReadRampFile(QFile::encodeName(path).toStdString());
    const qint64 readMs = clock.elapsed() - closedMs;
    EXPECT_EQ(seen.frames, 158760000u);
    EXPECT_EQ(seen.headerFrames, 158760000);
    EXPECT_EQ(seen.first, 0u);
    EXPECT_EQ(seen.breaks, 0u);
    EXPECT_EQ(seen.readError, "No Error.");
    std::printf("an hour of input: fed through the window in %lld ms (%ld waits of 1 ms for the writer), the file "
                "closed at %lld ms, %lld bytes, read back in %lld ms\n",
                static_cast<long long>(fedMs), waits, static_cast<long long>(closedMs),
                static_cast<long long>(QFileInfo(path).size()), static_cast<long long>(readMs));
}
