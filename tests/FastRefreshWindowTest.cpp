// SPDX-License-Identifier: GPL-3.0-or-later
// View > Fast refresh in the real window, fed 20 ms pieces by the scripted
// capture device: the recorder reopened with pieces and back, a triggered
// sine standing still, a step on the screen after the piece it starts in,
// each frame once to the analyses and the recording, the calibration over
// 100 ms of input, the lost-input line for a second, the way back to the
// 100 ms cycle, and --fast-refresh on the command line.

#include "CountingRamp.h"
#include "ScopeFixture.h"
#include "analysis/AnalysisCycle.h"
#include "calibration/CalGlobals.h"
#include "display/Colors.h"
#include "display/DisplayGlobals.h"
#include "recording/InputRecorder.h"
#include "shell/AnalysisWindows.h"
#include "shell/CommandLine.h"
#include "shell/FastRefresh.h"
#include "shell/InputRecording.h"
#include "shell/MainMenu.h"
#include "shell/RadioGroup.h"
#include "support/SoundTestHelpers.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

enum { SourceOff, SourceCh1, SourceCh2 };
enum { Time1ms, Time2ms, Time5ms };

using Signal = std::function<double(std::int64_t)>;

/// A sine of 50 frames' period (882 Hz): a piece of 882 frames moves its
/// phase by 0.64 of a period, but every period's samples are the same.
const Signal Sine50 = [](std::int64_t f) { return 12400 * std::sin(2 * std::numbers::pi * (f % 50) / 50.0); };

class FastRefreshWindowTest : public ScopeFixture {
protected:
    std::int64_t fed = 0; // frames delivered since the last opening

    FastRefresh& refresh() { return *form->Refresh; }

    /// Switches through the View menu's item.
    void Switch(bool on)
    {
        if (refresh().Action()->isChecked() != on)
            refresh().Action()->trigger();
        fed = 0;
    }

    /// The next piece of \a left and \a right, through the window.
    void Piece(const Signal& left, const Signal& right = [](std::int64_t) { return 0.0; })
    {
        std::vector<std::int16_t> piece(2 * PieceFrames);
        for (int f = 0; f < PieceFrames; ++f) {
            piece[2 * f] = static_cast<std::int16_t>(std::lround(left(fed + f)));
            piece[2 * f + 1] = static_cast<std::int16_t>(std::lround(right(fed + f)));
        }
        fed += PieceFrames;
        Cycle(piece);
    }

    std::vector<std::uint32_t> ScreenCopy() const
    {
        const RasterCanvas& screen = form->ScopeCanvas;
        return {screen.bits(), screen.bits() + screen.width() * screen.height()};
    }
};

} // namespace

TEST_F(FastRefreshWindowTest, TheMenuItemReopensTheInputInPiecesAndTheSettingsStay)
{
    QAction* item = refresh().Action();
    EXPECT_EQ(item->text(), "Fast &refresh");
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked()) << "off at the start";
    EXPECT_TRUE(form->Menu->ViewMenu->actions().contains(item));
    EXPECT_EQ(form->WaveIn()->BufferBytes, 17640);
    EXPECT_EQ(form->WaveIn()->BufferCount, 4);

    form->TimeDivGroup->item(Time2ms)->click();
    form->TriggerSource->item(SourceCh1)->click();
    const TWaveIn* before = form->WaveIn();
    Switch(true);
    ASSERT_NE(form->WaveIn(), nullptr);
    EXPECT_NE(form->WaveIn(), before) << "reopened";
    EXPECT_EQ(form->WaveIn()->BufferBytes, 882 * 4) << "20 ms of stereo 16-bit";
    EXPECT_EQ(form->WaveIn()->BufferCount, TWaveIn::MaxBuffers);
    EXPECT_EQ(device.queuedCount(), 7u) << "all but one queued";
    EXPECT_EQ(form->TimeDivGroup->ItemIndex(), Time2ms);
    EXPECT_EQ(form->TriggerSource->ItemIndex(), SourceCh1);
    Piece(Sine50);
    EXPECT_EQ(form->WaveIn()->BuffersDone, 1);
    EXPECT_EQ(device.queuedCount(), 7u) << "the piece handed back and queued again";

    Switch(false);
    EXPECT_EQ(form->WaveIn()->BufferBytes, 17640);
    EXPECT_EQ(form->WaveIn()->BufferCount, 4);
    EXPECT_EQ(device.queuedCount(), 3u);
    EXPECT_EQ(form->TimeDivGroup->ItemIndex(), Time2ms);
}

TEST_F(FastRefreshWindowTest, ATriggeredSineStandsStillWhereAFreeRunningOneMoves)
{
    Switch(true);
    const struct {
        int source;
        bool still;
    } cases[] = {{SourceCh1, true}, {SourceOff, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        form->TriggerSource->item(c.source)->click();
        Piece(Sine50); // the clear the click asks for
        std::vector<std::uint32_t> previous = ScreenCopy();
        for (int piece = 0; piece < 6; ++piece) {
            Piece(Sine50);
            ASSERT_TRUE(Last().Triggered);
            EXPECT_EQ(form->TriggerLabel->isEnabled(), c.source == SourceCh1);
            EXPECT_EQ(ScreenCopy() == previous, c.still) << "piece " << piece;
            previous = ScreenCopy();
        }
    }
}

TEST_F(FastRefreshWindowTest, AStepShowsAfterThePieceItStartsIn)
{
    // CH1 jumps to -11780 (19 rows above its zero line at row 100) 600
    // frames into the sixth piece. At 1 ms/div the screen then shows frames
    // 4850..5291 of the input, one a column: the step at frame 5010 lies in
    // column 160.
    Switch(true);
    form->View->item(0)->click(); // CH1 alone
    constexpr std::int64_t step = 5 * PieceFrames + 600;
    const Signal stepped = [](std::int64_t f) { return f >= step ? -11780.0 : 0.0; };
    for (int piece = 1; piece <= 5; ++piece) {
        Piece(stepped);
        EXPECT_EQ(ScreenPixel(430, 81), BackColor) << "piece " << piece;
        EXPECT_EQ(ScreenPixel(430, 100), Ch1Color) << "piece " << piece;
    }
    Piece(stepped);
    EXPECT_EQ(ScreenPixel(430, 81), Ch1Color);
    EXPECT_EQ(ScreenPixel(170, 81), Ch1Color);
    EXPECT_EQ(ScreenPixel(150, 81), BackColor) << "frames before the step stay at the zero line";
    EXPECT_EQ(ScreenPixel(150, 100), Ch1Color);
}

TEST_F(FastRefreshWindowTest, TheAnalysesAndTheRecordingGetEachFrameOnceInOrder)
{
    Switch(true);
    form->Analysis->ShowMeasurements();
    const QString path = dir.filePath("fast.wav");
    ASSERT_EQ(form->RecordInput->Start(path, RecordingFileType::Wav), "");
    // The counting ramp: CH1 the count's low 16 bits.
    const Signal count = [](std::int64_t f) { return static_cast<double>(static_cast<std::int16_t>(f & 0xFFFF)); };
    for (int piece = 0; piece < 9; ++piece)
        Piece(count, [](std::int64_t f) { return static_cast<double>(f >> 16); });
    const SampleHistory& history = form->Analysis->Analysis().history();
    ASSERT_EQ(history.validFrames(), std::min(9 * PieceFrames, history.frames()));
    const float* ch1 = history.samples(SampleHistory::Ch1);
    const int newest = history.frames() - 1;
    EXPECT_EQ(ch1[newest], 9 * PieceFrames - 1);
    for (int k = 1; k < history.validFrames(); ++k)
        ASSERT_EQ(ch1[newest - k], 9 * PieceFrames - 1 - k) << k << " frames before the newest";

    // Handed to the recorder in whole 100 ms buffers, so that its storage
    // holds as many seconds for a slow disk as with 100 ms buffers; the rest
    // at the stop.
    EXPECT_EQ(form->RecordInput->Recorder()->framesReceived(), 4410u);
    form->RecordInput->Stop();
    ASSERT_TRUE(RunUntil([this] { return form->RecordInput->Recorder() == nullptr; }, 30000));
    const RampFile seen = ReadRampFile(QFile::encodeName(path).toStdString());
    EXPECT_EQ(seen.frames, 9u * PieceFrames);
    EXPECT_EQ(seen.first, 0u);
    EXPECT_EQ(seen.breaks, 0u);
}

TEST_F(FastRefreshWindowTest, CalibrationWaitsFor100msOfInputAndMeasuresThemAll)
{
    // CH1 at 12000 in the first piece alone, CH2 at -12800 in the fifth
    // alone: 24800 raw units peak to peak, read as 100 mV, are a factor of
    // 0.5, found only over all five pieces.
    Switch(true);
    CalValue = 100;
    CalRequest = true;
    const auto in = [](int piece, double value) {
        return [piece, value](std::int64_t f) { return f / PieceFrames == piece ? value : 0.0; };
    };
    for (int piece = 0; piece < 4; ++piece) {
        Piece(in(0, 12000), in(4, -12800));
        EXPECT_TRUE(CalRequest) << "not yet 100 ms of input after " << piece + 1 << " pieces";
    }
    Piece(in(0, 12000), in(4, -12800));
    EXPECT_FALSE(CalRequest);
    EXPECT_TRUE(CalDone);
    EXPECT_EQ(CalFactor, 0.5);
}

TEST_F(FastRefreshWindowTest, LostInputIsShownForASecondOfPieces)
{
    Switch(true);
    Piece(Sine50);
    EXPECT_TRUE(form->CaptureNotice().isEmpty());
    ASSERT_TRUE(device.overflow());
    Piece(Sine50);
    EXPECT_EQ(form->CaptureNotice(), "Input overrun: samples were lost");
    for (int i = 1; i < 50; ++i) {
        Piece(Sine50);
        ASSERT_EQ(form->CaptureNotice(), "Input overrun: samples were lost") << "after " << i << " pieces";
    }
    Piece(Sine50);
    EXPECT_TRUE(form->CaptureNotice().isEmpty());
}

TEST_F(FastRefreshWindowTest, SwitchedOffItIsThe100msCycleAgain)
{
    // The same buffer, triggered, in a window that never had the fast
    // refresh and in one that had it: the same screen, the same sweep.
    const std::vector<std::int16_t> buffer = MakeBuffer(Sine(12400, 441), Sine(6200, 882));
    const auto settle = [this] {
        form->TriggerSource->item(SourceCh1)->click();
        form->TimeDivGroup->item(Time2ms)->click();
    };
    settle();
    Cycles(2, buffer);
    const std::vector<std::uint32_t> plain = ScreenCopy();
    const CycleState plainCycle = Last();

    form.reset();
    QCoreApplication::sendPostedEvents();
    form = std::make_unique<TMainForm>();
    Switch(true);
    settle();
    for (int piece = 0; piece < 7; ++piece)
        Piece(Sine50);
    Switch(false);
    Cycles(2, buffer);
    EXPECT_EQ(ScreenCopy(), plain);
    EXPECT_EQ(Last().TrigIndex, plainCycle.TrigIndex);
    EXPECT_EQ(Last().SearchLimit, plainCycle.SearchLimit);
    EXPECT_EQ(Last().Ch1Max, plainCycle.Ch1Max);
}

TEST(FastRefreshCommandLineTest, TheOptionTurnsItOnAtTheStart)
{
    const struct {
        QStringList args;
        CommandLine::Action action;
        bool fast;
    } cases[] = {
        {{}, CommandLine::Action::Run, false},
        {{"--fast-refresh"}, CommandLine::Action::Run, true},
        {{"--demo", "--fast-refresh"}, CommandLine::Action::Run, true},
        {{"--fast-refresh", "--play", "a.wav"}, CommandLine::Action::Run, true},
        {{"--measure", "a.wav", "--fast-refresh"}, CommandLine::Action::Refuse, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(QStringList{"ostrel"} + c.args);
        EXPECT_EQ(line.action, c.action) << line.text.toStdString();
        EXPECT_EQ(line.fastRefresh, c.fast);
    }
    EXPECT_TRUE(ParseCommandLine({"ostrel", "--help"}).text.contains("--fast-refresh"));
}
