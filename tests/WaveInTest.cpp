// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedWaveIn.h"
#include "support/SoundTestHelpers.h"
#include "capture/CaptureGlobals.h"
#include "capture/SystemInputBackend.h"
#include "capture/UWavein.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/// Stands in for the main window: collects the headers of MM_WIM_DATA.
class Receiver : public QObject {
public:
    // Filled in step with instances, one entry of each per message, so equal indexes belong
    // together as long as a test clears neither or both.
    std::vector<WAVEHDR*> received;
    std::vector<DWORD_PTR> instances;
    bool event(QEvent* e) override
    {
        // Anything but a capture message goes on to QObject. Returning true for a capture message
        // marks it as handled.
        if (e->type() != WimDataEvent::EventType)
            return QObject::event(e);
        received.push_back(static_cast<WimDataEvent*>(e)->header());
        instances.push_back(static_cast<WimDataEvent*>(e)->instance());
        return true;
    }
    // Delivers at once the events already posted to this object, so no event loop has to run.
    // Until a test calls this, messages from the device wait in Qt's queue, which lets a test stop
    // or reopen a recorder while some are still pending.
    void dispatch() { QCoreApplication::sendPostedEvents(this); }
};

class Recorder : public ::testing::Test {
protected:
    // The backend is installed by address, so the device has to outlive its use. TearDown runs
    // before the fixture's members are destroyed, and so removes the pointer while it is still
    // valid.
    ScriptedWaveIn device;
    Receiver window;
    std::vector<std::string> reports;

    void SetUp() override { SetWaveInBackend(&device); }
    // A stream a case left open is forgotten here, and the leak check says so.
    void TearDown() override { ResetCaptureGlobals(); }

    // Creates a recorder the way the main window does and opens it.
    std::unique_ptr<TWaveIn> openRecorder(std::int32_t bytes = 17640, std::int32_t count = 4)
    {
        // The constructor can already fail, but OnError is not set yet. Such an error is seen in
        // LastError and does not appear in reports, which starts with what Open says.
        auto recorder = std::make_unique<TWaveIn>(&window, bytes, count);
        recorder->OnError = [this](const std::string& text) { reports.push_back(text); };
        // Must come before Open, because the constructor leaves a mono format with 2-byte blocks,
        // and Open works out RecordBytes from the block size it finds.
        SetCdStereoFormat(*recorder->Format);
        recorder->Open();
        return recorder;
    }

    static std::vector<std::int16_t> constant(std::int16_t value)
    {
        // 8820 samples of 2 bytes are 17640 bytes, exactly one buffer of the default size.
        return std::vector<std::int16_t>(8820, value);
    }

    int countCalls(const std::string& name) const
    {
        int n = 0;
        // Counts exact names in the device's log, which reaches back to the last clearCalls, so
        // clear it first to count the calls of one step.
        for (const std::string& call : device.calls())
            n += call == name;
        return n;
    }
};

enum class State { Idle, Opened, Recording };

// Folds the recorder's two flags into one value. Recording without an open device is reported as
// Recording, so a test that expects Idle fails on that contradiction instead of missing it.
State stateOf(const TWaveIn& recorder)
{
    if (!recorder.DeviceOpen)
        return recorder.Recording ? State::Recording /* impossible */ : State::Idle;
    return recorder.Recording ? State::Recording : State::Opened;
}

} // namespace

TEST_F(Recorder, CreateSetsTheDefaultFormatAndAllocatesEverySlot)
{
    TWaveIn recorder(&window, 17640, 4);
    EXPECT_EQ(recorder.Format->wFormatTag, 1);
    EXPECT_EQ(recorder.Format->nChannels, 1);
    EXPECT_EQ(recorder.Format->nSamplesPerSec, 20000u);
    EXPECT_EQ(recorder.Format->nAvgBytesPerSec, 40000u);
    EXPECT_EQ(recorder.Format->nBlockAlign, 2);
    EXPECT_EQ(recorder.Format->wBitsPerSample, 16);
    EXPECT_EQ(recorder.LastError, "");
    for (int slot = 0; slot < 4; ++slot) {
        ASSERT_NE(recorder.Headers[slot], nullptr);
        EXPECT_EQ(recorder.Headers[slot]->lpData, recorder.Buffers[slot]);
    }
    // The slot after the last requested one stays null: a count of 4 fills slots 0 to 3 of the
    // eight.
    EXPECT_EQ(recorder.Headers[4], nullptr);
    EXPECT_EQ(stateOf(recorder), State::Idle);
    EXPECT_TRUE(device.calls().empty()) << "Create only counts devices";
}

TEST_F(Recorder, RunsThroughTheProgramsCallingOrderInRingOrder)
{
    auto recorder = openRecorder();
    EXPECT_EQ(stateOf(*recorder), State::Opened);
    EXPECT_EQ(recorder->RecordBytes, 17640);
    EXPECT_EQ(device.queuedCount(), 0u) << "Open queues nothing";

    ASSERT_TRUE(recorder->Start());
    EXPECT_EQ(stateOf(*recorder), State::Recording);
    // Start queues one buffer fewer than there are slots, here 3 of 4. NextBuffer then points at
    // slot 3, the one left free, which is queued when the first full buffer has been handled.
    EXPECT_EQ(recorder->BuffersAdded, 3);
    EXPECT_EQ(recorder->NextBuffer, 3);
    // All four headers are prepared during Open, including the one Start leaves out, so
    // AddNextBuffer can queue any slot later without preparing it. The device is started before
    // the first buffer is added.
    EXPECT_EQ(device.calls(), (std::vector<std::string>{"open", "prepare", "prepare", "prepare", "prepare",
                                                        "start", "add", "add", "add"}));

    // Each full buffer is processed, counted, and the ring's next slot queued.
    for (int k = 0; k < 9; ++k) {
        ASSERT_TRUE(device.deliver(constant(static_cast<std::int16_t>(k))));
        window.dispatch();
        ASSERT_EQ(window.received.size(), static_cast<std::size_t>(k + 1));
        WAVEHDR* header = window.received.back();
        EXPECT_EQ(header, recorder->Headers[k % 4]) << "buffers come back in ring order";
        EXPECT_EQ(header->dwBytesRecorded, 17640u);
        // Sample 8819 is the last of the 8820, so this shows the buffer was filled to its end.
        EXPECT_EQ(reinterpret_cast<std::int16_t*>(header->lpData)[8819], k);
        // Counting finished buffers is the receiver's job, done here as the window does it.
        // AddNextBuffer advances NextBuffer and BuffersAdded but leaves this counter alone.
        recorder->BuffersDone += 1;
        ASSERT_TRUE(recorder->AddNextBuffer());
        // NextBuffer started at 3 and has moved k + 1 times, and (3 + k + 1) % 4 is k % 4. For k =
        // 0, slot 3 was queued and the index wrapped to 0, the slot just emptied.
        EXPECT_EQ(recorder->NextBuffer, k % 4);
        EXPECT_EQ(device.queuedCount(), 3u);
    }
    EXPECT_EQ(recorder->BuffersDone, 9);
    // Three from Start and one for each of the nine cycles.
    EXPECT_EQ(recorder->BuffersAdded, 12);

    // Stop hands the three queued buffers back; their messages still follow.
    window.received.clear();
    device.clearCalls();
    recorder->Stop();
    EXPECT_EQ(stateOf(*recorder), State::Idle);
    // The reset has to come first: it takes the queued buffers back from the device, and a header
    // still in the queue cannot be unprepared. The close comes last, when no header is prepared
    // any more.
    EXPECT_EQ(device.calls(), (std::vector<std::string>{"reset", "unprepare", "unprepare", "unprepare",
                                                        "unprepare", "close"}));
    window.dispatch();
    // The last delivery, k = 8, came from slot 0, so slots 1, 2 and 3 were queued when Stop ran,
    // and they come back in that order.
    EXPECT_EQ(window.received, (std::vector<WAVEHDR*>{recorder->Headers[1], recorder->Headers[2],
                                                     recorder->Headers[3]}));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(recorder->AddNextBuffer()) << "nothing is queued after Stop";
}

TEST_F(Recorder, AddNextBufferQueuesNothingBeforeStart)
{
    auto recorder = openRecorder();
    // Being called too early is a plain refusal: the result is false, but no error is reported.
    EXPECT_FALSE(recorder->AddNextBuffer());
    EXPECT_EQ(device.queuedCount(), 0u);
    EXPECT_TRUE(reports.empty());
    recorder->Stop();
}

TEST_F(Recorder, OpenOnARecordingDeviceStopsClosesAndRestartsTheCounters)
{
    auto recorder = openRecorder();
    ASSERT_TRUE(recorder->Start());
    ASSERT_TRUE(device.deliver(constant(1)));
    // A value no counter would hold here by itself, so the zero expected below can only come from
    // Open.
    recorder->BuffersDone = 5;
    device.clearCalls();
    recorder->Open();
    EXPECT_EQ(stateOf(*recorder), State::Opened);
    EXPECT_EQ(recorder->BuffersDone, 0);
    EXPECT_EQ(recorder->BuffersAdded, 0);
    EXPECT_EQ(recorder->NextBuffer, 0);
    EXPECT_EQ(device.calls().front(), "reset");
    EXPECT_EQ(countCalls("close"), 1);
    EXPECT_EQ(countCalls("open"), 1);
    recorder->Stop();
    window.dispatch();
}

TEST_F(Recorder, RecordBytesIsAWholeNumberOfBlocks)
{
    // With 4-byte blocks the size is rounded down: 17641 is 4410 blocks and 1 byte over, giving
    // 17640, and 7 holds one whole block, giving 4.
    for (const auto& [bytes, recordBytes] : {std::pair{17640, 17640}, std::pair{17641, 17640}, std::pair{7, 4}}) {
        auto recorder = openRecorder(bytes);
        EXPECT_EQ(recorder->RecordBytes, recordBytes) << bytes;
        recorder->Stop();
    }
}

TEST_F(Recorder, WithoutADeviceEveryStepReportsAndNothingBreaks)
{
    // Set before the recorder is built, because the constructor is what counts the devices.
    device.setDeviceCount(0);
    auto recorder = openRecorder();
    EXPECT_EQ(reports.size(), 1u) << "Create reported before OnError was set; Open reports now";
    EXPECT_EQ(recorder->Headers[0], nullptr) << "no header is allocated without a device";
    EXPECT_EQ(recorder->Buffers[0], nullptr);
    EXPECT_EQ(recorder->LastError,
              "Could not open the input device for recording: \r " + WaveErrorText(MMSYSERR_NODRIVER));
    EXPECT_FALSE(recorder->Start());
    EXPECT_EQ(recorder->LastError,
              "Error starting wavein, close attempted: " + WaveErrorText(MMSYSERR_INVALHANDLE));
    recorder->Stop();
    recorder->CloseDevice();
    EXPECT_EQ(stateOf(*recorder), State::Idle);
    // One report from Open and one from Start. Stop and CloseDevice find nothing open and add
    // none.
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(Recorder, ANoDeviceCreateReportsItsOwnText)
{
    device.setDeviceCount(0);
    TWaveIn recorder(&window, 17640, 4);
    EXPECT_EQ(recorder.LastError, "No wave audio recording devices found");
    EXPECT_NE(recorder.Format, nullptr);
}

TEST_F(Recorder, AZeroByteBufferYieldsNothing)
{
    TWaveIn recorder(&window, 0, 4);
    EXPECT_EQ(recorder.LastError, "Error Locking wave buffer memory");
    // The header is allocated before its data memory, so a failure on the data leaves slot 0 with
    // a header but no buffer. Code that walks the slots has to allow for that.
    EXPECT_NE(recorder.Headers[0], nullptr);
    EXPECT_EQ(recorder.Buffers[0], nullptr);
}

TEST_F(Recorder, ABufferCountOutsideTheRingIsRefusedAndNothingReadsPastIt)
{
    // 0 and 9 lie just outside the permitted 1 to 8; -1 and 100 lie further out on each side.
    for (const std::int32_t count : {0, -1, 9, 100}) {
        SCOPED_TRACE(count);
        TWaveIn recorder(&window, 17640, count);
        EXPECT_EQ(recorder.LastError, "The number of recording buffers must be 1 to 8");
        for (int slot = 0; slot < TWaveIn::MaxBuffers; ++slot) {
            EXPECT_EQ(recorder.Headers[slot], nullptr);
            EXPECT_EQ(recorder.Buffers[slot], nullptr);
        }
        // Every step after it stays inside the eight slots.
        recorder.Format->nChannels = 2;
        recorder.Format->nBlockAlign = 4;
        recorder.Format->nSamplesPerSec = 44100;
        recorder.Open();
        recorder.Start();
        EXPECT_FALSE(recorder.AddNextBuffer());
        recorder.Stop();
        EXPECT_FALSE(recorder.DeviceOpen);
    }
}

TEST_F(Recorder, BuffersAreClearedAtCreation)
{
    // A buffer handed back before it was ever filled (a failed queueing
    // stops the recorder) must show silence, not what the memory held.
    TWaveIn recorder(&window, 17640, 8);
    // The largest permitted count, so every slot of the ring is checked.
    for (int slot = 0; slot < 8; ++slot) {
        ASSERT_NE(recorder.Buffers[slot], nullptr);
        const char* data = recorder.Buffers[slot];
        EXPECT_TRUE(std::all_of(data, data + 17640, [](char c) { return c == 0; })) << "slot " << slot;
    }
}

TEST_F(Recorder, EveryOpeningTagsItsMessagesWithAnInstanceOfItsOwn)
{
    auto recorder = openRecorder();
    const DWORD_PTR first = recorder->Instance;
    ASSERT_TRUE(recorder->Start());
    ASSERT_TRUE(device.deliver(constant(1)));
    recorder->Open(); // stops, closes and opens again
    const DWORD_PTR second = recorder->Instance;
    ASSERT_TRUE(recorder->Start());
    ASSERT_TRUE(device.deliver(constant(2)));
    // Dispatched only now, so messages of both openings wait in the queue together. The instance
    // value is then what tells a late buffer of the first opening from one of the second.
    window.dispatch();
    auto other = openRecorder();
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    EXPECT_NE(other->Instance, second);
    ASSERT_GE(window.instances.size(), 2u);
    EXPECT_EQ(window.instances.front(), first);
    EXPECT_EQ(window.instances.back(), second);
    // The reset of the first opening handed its queued buffers back under
    // the first instance, before any of the second.
    EXPECT_TRUE(std::is_sorted(window.instances.begin(), window.instances.end()));
    recorder->Stop();
    other->Stop();
}

TEST_F(Recorder, EachFailureReportsItsTextAndLeavesTheStateOfTheTable)
{
    struct Case {
        const char* name;
        const char* operation;
        MMRESULT code;
        // Number of calls to the operation that succeed before the failing one.
        int skip;
        bool start;     // call Start after Open
        bool cycle;     // deliver one buffer and queue the next
        bool stop;      // call Stop at the end
        std::string lastError;
        // Idle in every row: whichever step fails, the recorder ends up closed and not recording.
        State after;
    };
    const std::string hostText = WaveErrorText(MMSYSERR_ALLOCATED);
    const Case cases[] = {
        {"open fails", "open", MMSYSERR_ALLOCATED, 0, false, false, false,
         "Could not open the input device for recording: \r " + hostText, State::Idle},
        {"prepare fails", "prepare", MMSYSERR_NOMEM, 2, false, false, false,
         "Error preparing header for recording: \r" + WaveErrorText(MMSYSERR_NOMEM), State::Idle},
        {"start fails", "start", MMSYSERR_NODRIVER, 0, true, false, false,
         "Error starting wavein, close attempted: " + WaveErrorText(MMSYSERR_NODRIVER), State::Idle},
        {"add fails in Start", "add", MMSYSERR_NOMEM, 1, true, false, false, "AddNextBuffer failed from open",
         State::Idle},
        {"add fails in a cycle", "add", MMSYSERR_NOMEM, 3, true, true, false,
         "Error adding buffer, recording stopped", State::Idle},
        {"reset fails", "reset", MMSYSERR_ERROR, 0, true, false, true, "Error in waveInReset", State::Idle},
        {"unprepare fails", "unprepare", WAVERR_STILLPLAYING, 0, true, false, true,
         "Error in waveInUnprepareHeader Buffer still being propcessed", State::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.clearFailures();
        // Fails one call after c.skip good ones. For "add", a skip of 1 hits the second buffer
        // queued by Start, while 3 lets Start finish and hits the first AddNextBuffer of the
        // cycle.
        device.failOperation(c.operation, c.code, c.skip, 1);
        reports.clear();
        auto recorder = openRecorder();
        if (c.start)
            recorder->Start();
        // If the delivery failed, the block would be skipped and no add would fail, but the
        // LastError check below would still catch it.
        if (c.cycle && device.deliver(constant(0))) {
            recorder->BuffersDone += 1;
            EXPECT_FALSE(recorder->AddNextBuffer());
        }
        if (c.stop)
            recorder->Stop();
        EXPECT_EQ(recorder->LastError, c.lastError);
        EXPECT_EQ(stateOf(*recorder), c.after);
        // Asks the device itself, since the recorder's own flag could say closed while the stream
        // is still open.
        EXPECT_FALSE(device.isOpen()) << "the device is closed again";
        // Empties the queue so that no message of this case reaches the next one.
        window.dispatch();
    }
}

TEST_F(Recorder, AFailingUnprepareDoesNotStopTheOtherSlotsOrTheClose)
{
    struct Case {
        MMRESULT code;
        const char* text;
    } const cases[] = {
        {MMSYSERR_INVALHANDLE, "Specified device handle is invalid"},
        {MMSYSERR_NODRIVER, "No device driver is present"},
        {MMSYSERR_NOMEM, "Unable to allocate or lock memory"},
        {WAVERR_STILLPLAYING, "Buffer still being propcessed"},
        {MMSYSERR_ERROR, "Unknown Error"},
    };
    for (const Case& c : cases) {
        device.clearFailures();
        // Of the four unprepare calls the second and third fail. The fourth must still be made,
        // and exactly two reports are expected.
        device.failOperation("unprepare", c.code, /*skip*/ 1, /*times*/ 2);
        reports.clear();
        auto recorder = openRecorder();
        device.clearCalls();
        recorder->CloseDevice();
        EXPECT_EQ(countCalls("unprepare"), 4) << c.text;
        EXPECT_EQ(countCalls("close"), 1);
        EXPECT_EQ(reports, (std::vector<std::string>(2, std::string("Error in waveInUnprepareHeader ") + c.text)));
        EXPECT_FALSE(recorder->DeviceOpen);
        EXPECT_FALSE(device.isOpen());
    }
}

TEST_F(Recorder, AFailingCloseIsReportedAndTheRecorderCountsAsClosed)
{
    // Fails just once, so the direct waveInClose at the end of the test gets through.
    device.failOperation("close", MMSYSERR_ERROR, 0, 1);
    auto recorder = openRecorder();
    recorder->CloseDevice();
    EXPECT_EQ(recorder->LastError, "Error closing input device");
    // The flag drops even though the close failed, but DeviceHandle keeps its value, which is what
    // makes the direct close below possible.
    EXPECT_FALSE(recorder->DeviceOpen);
    // The device itself is still open; release it.
    EXPECT_EQ(waveInClose(recorder->DeviceHandle), MMSYSERR_NOERROR);
}

TEST_F(Recorder, StopAndCloseOnANeverOpenedRecorderDoNothing)
{
    TWaveIn recorder(&window, 17640, 4);
    recorder.Stop();
    recorder.CloseDevice();
    EXPECT_TRUE(device.calls().empty());
    EXPECT_EQ(recorder.LastError, "");
}

TEST(WaveErrorText, GivesATextForEveryCode)
{
    for (MMRESULT code : {0u, 1u, 2u, 5u, 6u, 7u, 11u, 32u, 33u, 34u, 999u}) {
        const std::string text = WaveErrorText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_LT(text.size(), 256u);
    }
    // Two known codes must differ, so a function that gave one general text for everything would
    // not pass.
    EXPECT_NE(WaveErrorText(5), WaveErrorText(6));
}

TEST(WaveApi, RejectsHandlesThatAreNotOpen)
{
    WAVEHDR header{};
    // A non-null pointer that no open call returned, so checking a handle for null is not enough
    // to refuse it.
    auto* stale = reinterpret_cast<HWAVEIN>(&header);
    EXPECT_EQ(waveInStart(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(stale), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(stale, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(stale), MMSYSERR_INVALHANDLE);
}

TEST_F(Recorder, AStreamIsStoppedAndClosedThroughTheBackendThatOpenedIt)
{
    // The input changes: the new backend is installed before the old
    // stream is stopped. Its operations still go to the backend that opened
    // it, and the new one's rules do not touch it.
    auto recorder = openRecorder();
    ASSERT_TRUE(recorder->Start());
    ScriptedWaveIn next;
    // Any stop call that went to the new backend would fail here and show up in reports, as well
    // as in its call log.
    next.failOperation("reset", MMSYSERR_ERROR);
    next.failOperation("unprepare", MMSYSERR_ERROR);
    next.failOperation("close", MMSYSERR_ERROR);
    SetWaveInBackend(&next);
    device.clearCalls();
    recorder->Stop();
    EXPECT_EQ(device.calls(), (std::vector<std::string>{"reset", "unprepare", "unprepare", "unprepare",
                                                        "unprepare", "close"}));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(next.calls().empty()) << next.calls().front();
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_FALSE(device.isOpen());
    window.dispatch();
}

TEST_F(Recorder, AResetOfTheCaptureGlobalsLeavesNothingInstalledAndKeepsInstancesUnique)
{
    auto recorder = openRecorder();
    const DWORD_PTR before = recorder->Instance;
    recorder->Stop();
    window.dispatch();
    ResetCaptureGlobals();
    // A cast of the pointer gives null for another backend type, where a cast of the reference
    // would throw.
    EXPECT_NE(dynamic_cast<SystemInputBackend*>(&CurrentWaveInBackend()), nullptr)
        << "without an installed backend, the system's is used";
    SetWaveInBackend(&device);
    auto next = openRecorder();
    ASSERT_TRUE(next->DeviceOpen) << next->LastError;
    // Greater, not merely different: the numbering goes on across the reset, so a late message
    // from an earlier stream cannot match a new one.
    EXPECT_GT(next->Instance, before) << "an instance value came back after the reset";
    next->Stop();
    window.dispatch();
}
