// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkDirFixture.h"
#include "support/LoopTicks.h"
#include "support/ScriptedWaveIn.h"
#include "capture/UWavein.h"
#include "calibration/CalGlobals.h"
#include "cycle/CycleGlobals.h"
#include "shell/MainUnit.h"
#include "shell/RadioGroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

/// A main window in a private working directory, recording from the
/// scripted device.
class MainFormFixture : public WorkDirFixture {};

} // namespace

// Constructing the form is enough to start recording; no test here has to show the window or start
// capture first.
TEST_F(MainFormFixture, StartsRecordingWithFourBuffersOfAHundredMilliseconds)
{
    TMainForm form;
    TWaveIn* recorder = form.WaveIn();
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->Recording);
    EXPECT_EQ(recorder->BufferCount, 4);
    // 100 ms at 44100 frames a second is 4410 frames; at 4 bytes a frame that makes 17640 bytes.
    // The silence below is the same buffer counted in 16-bit samples: 4410 frames of two channels,
    // 8820.
    EXPECT_EQ(recorder->BufferBytes, 17640);
    EXPECT_EQ(recorder->Format->nChannels, 2);
    EXPECT_EQ(recorder->Format->nSamplesPerSec, 44100u);
    EXPECT_EQ(recorder->Format->nBlockAlign, 4);
    EXPECT_EQ(recorder->Format->nAvgBytesPerSec, 176400u);
    // One fewer than BufferCount: three of the four buffers are queued at the device while the
    // form waits.
    EXPECT_EQ(device.queuedCount(), 3u);
    EXPECT_TRUE(form.CaptureNotice().isEmpty());

    // Every full buffer is counted and the next one queued.
    const std::vector<std::int16_t> silence(8820, 0);
    // A delivered buffer reaches the form as a posted event, and no event loop runs here. Without
    // sendPostedEvents the count would stay behind and the queue would not be filled up again.
    for (int k = 1; k <= 5; ++k) {
        ASSERT_TRUE(device.deliver(silence));
        QCoreApplication::sendPostedEvents(&form);
        EXPECT_EQ(recorder->BuffersDone, k);
        EXPECT_EQ(device.queuedCount(), 3u);
    }
}

TEST_F(MainFormFixture, ReadsTheCalibrationFileAtStartAndRewritesItAtClose)
{
    // Has to be written before the form exists, because the constructor reads it. The leading
    // blanks and the CR LF must not disturb the parsing.
    writeCalFile("  2.25\r\n");
    TMainForm form;
    EXPECT_DOUBLE_EQ(CalFactor, 2.25);
    // Has more digits than the file keeps: 1.23456 is written at close as 1.235, rounded to three
    // decimals and ended with CR LF.
    CalFactor = 1.23456;
    form.close();
    EXPECT_EQ(form.WaveIn(), nullptr) << "closing stops and frees the recorder";
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(calFile(), "1.235\r\n");
}

TEST_F(MainFormFixture, TheStartRemovesTheNewCalibrationFileOfARunKilledWhileItWrote)
{
    // A run killed during the flush leaves ".Ostrel.cal.<pid>.<n>.new".
    const pid_t killed = ::fork();
    // The child leaves through _exit so that it runs none of the exit handlers and flushes none of
    // the buffers copied from the test process. The waitpid after it reaps the child; until then
    // its pid would still belong to a zombie process.
    if (killed == 0)
        ::_exit(0);
    ::waitpid(killed, nullptr, 0);
    // Two names that differ in the pid alone: one belongs to the reaped child, the other to this
    // test process. The start must tell them apart by whether the process still exists.
    const QString leftover = QStringLiteral(".Ostrel.cal.%1.0.new").arg(killed);
    const QString running = QStringLiteral(".Ostrel.cal.%1.0.new").arg(QCoreApplication::applicationPid());
    for (const QString& name : {leftover, running}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("2.000\r\n");
    }
    // The real calibration file holds 1.5 and the leftovers 2.0, so the factor checked below also
    // shows which file was read.
    writeCalFile("1.500\r\n");
    TMainForm form;
    EXPECT_FALSE(QFile::exists(dir.filePath(leftover)));
    EXPECT_TRUE(QFile::exists(dir.filePath(running))) << "its writer is still running";
    EXPECT_DOUBLE_EQ(CalFactor, 1.5);
    form.close();
}

TEST_F(MainFormFixture, ARefusedInputReplacesTheRefusalBeforeIt)
{
    TMainForm form;
    const std::vector<std::int16_t> silence(8820, 0);
    // One good buffer is handled first, so the refusals meet an input that is already running.
    ASSERT_TRUE(device.deliver(silence));
    QCoreApplication::sendPostedEvents(&form);
    const QString refusals[] = {
        QStringLiteral("Cannot play the sound file \"a.wav\": it holds no sound."),
        QStringLiteral("Cannot play the sound file \"b.txt\": File contains data in an unknown format."),
        QStringLiteral("Cannot play the sound file \"c.wav\": it is longer than an hour."),
    };
    for (const QString& refusal : refusals) {
        SCOPED_TRACE(refusal.toStdString());
        // ChangeInput runs the callable it is given, and the text returned becomes the notice. The
        // callable here leaves the device alone, so the old input can go on delivering below.
        form.ChangeInput([&] { return refusal; });
        // Compares the whole notice, so a refusal left from the round before, or one appended to
        // it, would fail here.
        EXPECT_EQ(form.CaptureNotice().toStdString(), refusal.toStdString());
        // The input that goes on does not end it.
        ASSERT_TRUE(device.deliver(silence));
        QCoreApplication::sendPostedEvents(&form);
        EXPECT_EQ(form.CaptureNotice().toStdString(), refusal.toStdString());
        EXPECT_EQ(form.NoticeLabel->text().toStdString(), refusal.toStdString());
    }
    form.close();
}

TEST_F(MainFormFixture, BuffersHandedBackAfterTheCloseAreIgnored)
{
    TMainForm form;
    form.close();
    // The reset handed three buffers back; their messages arrive now.
    QCoreApplication::sendPostedEvents(&form);
    // The late messages must neither bring back a recorder nor reach for the one freed by close.
    EXPECT_EQ(form.WaveIn(), nullptr);
    EXPECT_EQ(calFile(), "1.000\r\n");
}

TEST_F(MainFormFixture, WithoutAnInputDeviceTheFailuresAreShownOverTheScreen)
{
    // Set before the form is built, since the constructor already looks for devices and opens one.
    device.setDeviceCount(0);
    TMainForm form;
    const QString notice = form.CaptureNotice();
    // One notice gathers the failures of the whole start: no device found, then the failed open,
    // then the failed start. The first must stand at the beginning; the others may follow
    // anywhere.
    EXPECT_TRUE(notice.startsWith("No wave audio recording devices found\n")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Could not open the input device for recording:")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Error starting wavein, close attempted: ")) << notice.toStdString();
    // The notice separates its lines with a bare line feed, so no carriage return may reach the
    // label.
    EXPECT_FALSE(notice.contains('\r'));
    // isVisibleTo tells whether the label would show if the form were shown. isVisible would be
    // false here in any case, because the form never is.
    EXPECT_TRUE(form.NoticeLabel->isVisibleTo(&form));
    EXPECT_EQ(form.NoticeLabel->text(), notice);
    // Closing must also work when capture never started, and it still writes the calibration file.
    form.close();
    EXPECT_EQ(calFile(), "1.000\r\n");
}

TEST_F(MainFormFixture, ALostInputIsTriedAgainEverySecondUntilItComesBack)
{
    // The three adds at the start are let through; the fourth, which queues the first delivered
    // buffer again, fails once. Later adds work, so the retry can succeed.
    device.failOperation("add", MMSYSERR_NOMEM, /*skip*/ 3, /*times*/ 1);
    TMainForm form;
    const std::vector<std::int16_t> silence(8820, 0);
    ASSERT_TRUE(device.deliver(silence));
    QCoreApplication::sendPostedEvents(&form);
    const QString lost = "Error adding buffer, recording stopped\nThe sound input is tried again every second.";
    EXPECT_EQ(form.CaptureNotice(), lost);
    // The recorder object is still there after the loss, merely stopped, which is why it can be
    // asked without a null check.
    EXPECT_FALSE(form.WaveIn()->Recording);
    EXPECT_TRUE(form.RetryingInput());
    // The buffers the stop handed back arrive and change nothing.
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_EQ(form.CaptureNotice(), lost);

    // A second later the input is opened again, by itself: within five
    // seconds' ticks, however slow the build or busy the machine.
    QElapsedTimer clock;
    // Started after the loss has been handled, so part of the second may already be over; the
    // lower bound below is therefore 900 ms and not 1000.
    clock.start();
    LoopTicks ticks;
    // runUntil takes its limit as a number of ticks, so the five seconds are divided by the tick
    // length.
    ASSERT_TRUE(ticks.runUntil([&] { return device.isStarted(); }, 5000 / LoopTicks::IntervalMs))
        << "not tried again";
    EXPECT_GE(clock.elapsed(), 900) << "tried again before a second had passed";
    // The notice and the retry state are checked after a buffer has arrived from the reopened
    // input, not straight after the opening.
    ASSERT_TRUE(device.deliver(silence));
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_TRUE(form.CaptureNotice().isEmpty()) << form.CaptureNotice().toStdString();
    EXPECT_FALSE(form.NoticeLabel->isVisibleTo(&form));
    EXPECT_FALSE(form.RetryingInput());
    EXPECT_TRUE(form.WaveIn()->Recording);
}

TEST_F(MainFormFixture, AnInputThatFailsAgainAtItsRetryIsTriedAgain)
{
    TMainForm form;
    const std::vector<std::int16_t> silence(8820, 0);
    ASSERT_TRUE(device.deliver(silence));
    QCoreApplication::sendPostedEvents(&form);
    for (int loss = 0; loss < 3; ++loss) {
        SCOPED_TRACE(loss);
        // fail reports the loss through a posted event, so RetryingInput is asked after the events
        // are sent.
        ASSERT_TRUE(device.fail("The sound input stopped: the stream ended."));
        QCoreApplication::sendPostedEvents(&form);
        ASSERT_TRUE(form.RetryingInput());
        // Still gone at the first attempt: the trying goes on.
        device.failOperation("open", MMSYSERR_NODRIVER, 0, 1);
        // The open is set to fail exactly once: this attempt uses up the failure, and the
        // RetryInput further down gets through. Calling it directly spares the wait for the timer.
        form.RetryInput();
        ASSERT_TRUE(form.RetryingInput());
        EXPECT_TRUE(form.CaptureNotice().contains("Could not open the input device for recording")) << form.CaptureNotice().toStdString();
        EXPECT_TRUE(form.CaptureNotice().endsWith("The sound input is tried again every second."));
        // Each attempt must start its notice afresh, or the texts would pile up for as long as the
        // input stays away.
        EXPECT_FALSE(form.CaptureNotice().contains("the stream ended")) << "an old attempt's failure stayed";
        form.RetryInput();
        ASSERT_TRUE(device.deliver(silence));
        QCoreApplication::sendPostedEvents(&form);
        // Fatal, because the next round needs an input that is running again before it can be lost
        // again.
        ASSERT_FALSE(form.RetryingInput());
        ASSERT_TRUE(form.CaptureNotice().isEmpty());
    }
    form.close();
}

TEST_F(MainFormFixture, AnInputThatFailsFromTheStartIsTriedAgainToo)
{
    // A sound server that is not there yet, or stopped, when the scope starts.
    device.failOperation("start", MMSYSERR_NODRIVER, 0, 1);
    // The start fails inside the constructor, before any buffer was recorded, and must still lead
    // to the same retrying as a loss in mid-run.
    TMainForm form;
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_TRUE(form.RetryingInput());
    EXPECT_TRUE(form.CaptureNotice().endsWith("The sound input is tried again every second."))
        << form.CaptureNotice().toStdString();
    form.RetryInput();
    ASSERT_TRUE(device.isStarted());
    ASSERT_TRUE(device.deliver(std::vector<std::int16_t>(8820, 0)));
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_FALSE(form.RetryingInput());
    EXPECT_TRUE(form.CaptureNotice().isEmpty()) << form.CaptureNotice().toStdString();
    form.close();
}

TEST_F(MainFormFixture, ABufferOfARecorderSinceFreedIsNeverRead)
{
    TMainForm form;
    const std::vector<std::int16_t> loud(8820, -12400);
    // The sample value is far from zero so that drawing this buffer would trigger; the check of
    // Triggered below relies on that.
    ASSERT_TRUE(device.deliver(loud)); // posted, not yet handled
    // Capture switched before the posted buffer is handled: its memory is
    // freed with the old recorder.
    form.StopCapture();
    // Same rate and buffer size as at the start, so the format gives no hint that the pending
    // buffer belongs to the old recorder.
    form.OpenCapture(44100, 17640);
    form.StartCapture();
    // Fetched after OpenCapture, since a pointer taken earlier would refer to the freed recorder.
    TWaveIn* recorder = form.WaveIn();
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_EQ(recorder->BuffersDone, 0) << "the old buffer was counted as the new recorder's";
    // A stale message that was taken for a new buffer could also upset the queue, so its length is
    // checked along with the count.
    EXPECT_EQ(device.queuedCount(), 3u);
    EXPECT_FALSE(form.LastCycle().Triggered) << "the old buffer was drawn";

    ASSERT_TRUE(device.deliver(loud));
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_EQ(recorder->BuffersDone, 1);
    // The same samples do trigger when they come from the current recorder, which proves that the
    // earlier false was not due to the signal.
    EXPECT_TRUE(form.LastCycle().Triggered);
}

TEST_F(MainFormFixture, LostInputIsShownWhileItHappens)
{
    TMainForm form;
    const std::vector<std::int16_t> silence(8820, 0);
    // ASSERT_TRUE returns from the lambda, not from the test, and needs the lambda to return void.
    const auto buffer = [&] {
        ASSERT_TRUE(device.deliver(silence));
        QCoreApplication::sendPostedEvents(&form);
    };
    buffer();
    EXPECT_TRUE(form.CaptureNotice().isEmpty());
    // The overflow is noted by the device first; the notice is checked once the next buffer has
    // been handled.
    ASSERT_TRUE(device.overflow());
    buffer();
    EXPECT_EQ(form.CaptureNotice(), "Input overrun: samples were lost");
    EXPECT_TRUE(form.NoticeLabel->isVisibleTo(&form));
    // It stays for a second of buffers without more loss, then goes.
    for (int i = 1; i < 10; ++i) {
        buffer();
        ASSERT_EQ(form.CaptureNotice(), "Input overrun: samples were lost") << "after " << i << " buffers";
    }
    buffer();
    EXPECT_TRUE(form.CaptureNotice().isEmpty());
    EXPECT_FALSE(form.NoticeLabel->isVisibleTo(&form));
}

TEST_F(MainFormFixture, LaysOutEveryControlAtItsPlaceWithItsStartValue)
{
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), "Ostrel");
    // The panel keeps its size under the menu bar; the window is both.
    EXPECT_EQ(form.Panel->size(), QSize(722, 556));
    EXPECT_GT(form.MenuBar->height(), 0);
    // The menu bar's height depends on style and font, so it is measured from the form, while the
    // panel's size is fixed at 722 by 556.
    EXPECT_EQ(form.Panel->geometry().topLeft(), QPoint(0, form.MenuBar->height()));
    EXPECT_EQ(form.size(), QSize(722, 556 + form.MenuBar->height()));

    // Positions are relative to each widget's parent: TriggerLabel at 2,14 is measured inside
    // TriggerBox, not from the panel's corner.
    struct Place {
        const char* name;
        QRect geometry;
    } const places[] = {
        {"ScopeImage", {27, 10, 442, 401}},      {"MarkerImage", {27, 10, 442, 401}},
        {"TrigScrollBar", {9, 10, 17, 401}},     {"Ch1ScrollBar", {469, 10, 17, 401}},
        {"Ch2ScrollBar", {485, 10, 17, 401}},    {"ZoomScrollBar", {27, 412, 442, 17}},
        {"View", {512, 340, 95, 95}},            {"VoltDivCh1Group", {617, 120, 95, 123}},
        {"VoltDivCh2Group", {617, 249, 95, 123}}, {"AboutButton", {88, 520, 90, 25}},
        {"HelpBtn", {208, 520, 90, 25}},         {"CalibrateBtn", {328, 520, 90, 25}},
        {"TriggerBox", {512, 4, 95, 330}},       {"TriggerLabel", {2, 14, 91, 15}},
        {"TriggerSource", {12, 33, 70, 63}},     {"TriggerSlope", {12, 102, 70, 47}},
        {"TriggerMode", {12, 155, 70, 61}},      {"TriggerPos", {12, 222, 70, 47}},
        {"TriggerButton", {12, 277, 70, 20}},    {"ShowTriggerBox", {9, 305, 77, 17}},
        {"TimeBox", {617, 6, 95, 108}},          {"TimeDivGroup", {12, 15, 70, 63}},
        {"ZoomBox", {2, 83, 90, 17}},            {"MarkerBox", {617, 378, 95, 105}},
        {"MarkerGroup", {13, 15, 70, 47}},       {"MarkerButton", {12, 70, 70, 25}},
        {"GroundBox", {512, 441, 95, 42}},       {"Ch1GroundBox", {3, 15, 40, 17}},
        {"Ch2GroundBox", {50, 15, 43, 17}},      {"ScreenBox", {512, 489, 200, 45}},
        {"OverwriteBox", {11, 17, 54, 17}},      {"FreezeBox", {71, 17, 60, 17}},
        {"ColorBox", {136, 17, 52, 17}},
    };
    for (const Place& p : places) {
        // findChild searches by object name through nested children too, so renaming a widget's
        // object breaks this lookup even if the member keeps its name.
        const QWidget* widget = form.findChild<QWidget*>(p.name);
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->geometry(), p.geometry) << p.name;
    }
    // Each row holds object name, text and "x,y". Sizes are left out, as only the position is
    // compared.
    const char* labels[][3] = {
        {"CursorLabel", "Cursor : ", "30,438"},   {"Marker1Label", "Marker 1 : ", "30,457"},
        {"Marker2Label", "Marker 2 : ", "30,476"}, {"MarkerDifLabel", "Marker 1-2 : ", "30,495"},
        {"V1Label", "CH1", "305,438"},           {"V2Label", "CH2", "390,438"},
        {"MaxLabel", "Max. :", "260,457"},       {"MinLabel", "Min. :", "260,476"},
        {"ppLabel", "pp : ", "260,495"},         {"V1MaxLabel", "9999.99mV", "305,457"},
        {"V1MinLabel", "0mV", "305,476"},        {"V1ppLabel", "0mV", "305,495"},
        {"V2MaxLabel", "9999.99mV", "390,457"},  {"V2MinLabel", "0mV", "390,476"},
        {"V2ppLabel", "0mV", "390,495"},
    };
    for (const auto& l : labels) {
        const auto* text = form.findChild<QLabel*>(l[0]);
        ASSERT_NE(text, nullptr) << l[0];
        EXPECT_EQ(text->text(), l[1]);
        EXPECT_EQ(QString("%1,%2").arg(text->x()).arg(text->y()), l[2]) << l[0];
    }

    EXPECT_EQ(form.View->ItemIndex(), 2);
    EXPECT_EQ(form.View->title(), " View ");
    EXPECT_EQ(form.TriggerSource->ItemIndex(), 0);
    EXPECT_EQ(form.TriggerMode->item(2)->text(), "single");
    EXPECT_EQ(form.TimeDivGroup->item(1)->text(), "2ms");
    EXPECT_EQ(form.VoltDivCh2Group->item(5)->text(), "5mV/div");
    // These are the values before any user action; a changed default in the form has to be changed
    // here as well.
    EXPECT_EQ(form.TrigScrollBar->value(), 90);
    EXPECT_EQ(form.Ch1ScrollBar->value(), 100);
    EXPECT_EQ(form.Ch2ScrollBar->value(), 300);
    EXPECT_EQ(form.Ch2ScrollBar->minimum(), 25);
    EXPECT_EQ(form.Ch2ScrollBar->maximum(), 375);
    EXPECT_EQ(form.ZoomScrollBar->maximum(), 90);
    // The bar has its place and range from the start but stays hidden while ZoomBox is unchecked.
    EXPECT_FALSE(form.ZoomScrollBar->isVisibleTo(&form));
    EXPECT_TRUE(form.ShowTriggerBox->isChecked());
    EXPECT_FALSE(form.FreezeBox->isChecked());
    EXPECT_FALSE(form.TriggerLabel->isEnabled());
    EXPECT_TRUE(form.TriggerButton->isEnabled());

    // The vertical captions stand under their bars.
    EXPECT_EQ(form.Ch1Label->text(), "C\nH\n1");
    EXPECT_EQ(form.TrigLabel->text(), "T\nr\ni\ng\ng\ne\nr");
    EXPECT_EQ(form.Ch1Label->geometry().topLeft(), QPoint(469, 416));
    EXPECT_EQ(form.TrigLabel->geometry().topLeft(), QPoint(9, 416));
    // As wide as the scroll bar it stands under, 17 pixels.
    EXPECT_EQ(form.Ch2Label->width(), 17);
}

TEST(VerticalText, PutsOneCharacterOnEachLine)
{
    // Breaks go between characters, with none after the last, so a single character comes back
    // unchanged.
    EXPECT_EQ(VerticalText("CH1"), "C\r\nH\r\n1");
    EXPECT_EQ(VerticalText("X"), "X");
}

TEST(RadioGroup, KeepsOneItemOrNoneAndReportsOnlyUserChoices)
{
    TRadioGroup group(" Mode ", {"auto", "norm", "single"});
    group.resize(70, 61);
    group.show();
    int clicks = 0;
    // Counts the signal for the rest of the test; the lambda refers to the local counter, which
    // lives as long as the group does.
    QObject::connect(&group, &TRadioGroup::Clicked, [&] { ++clicks; });
    group.setItemIndex(1);
    EXPECT_EQ(group.ItemIndex(), 1);
    // -1 means no selection, and setting it must uncheck the item chosen before, although radio
    // buttons normally keep one checked.
    group.setItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_FALSE(group.item(1)->isChecked());
    // Neither setItemIndex call may emit Clicked, so code can set the group without setting off
    // the handlers meant for the user.
    EXPECT_EQ(clicks, 0);
    // click() goes through the button as a mouse press would, unlike setItemIndex, and so has to
    // be reported.
    group.item(2)->click();
    EXPECT_EQ(group.ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    group.item(2)->click();
    EXPECT_EQ(clicks, 1) << "choosing the selected item again is no new choice";
    // Items stand evenly below the caption, inside the box.
    for (int i = 0; i < 3; ++i) {
        // The caption takes about one text line at the top; one pixel of overlap is allowed. The
        // lower bound uses the 61 pixels given to resize above.
        EXPECT_GE(group.item(i)->y(), group.fontMetrics().height() - 1);
        EXPECT_LE(group.item(i)->geometry().bottom(), 61);
    }
    EXPECT_LT(group.item(0)->y(), group.item(1)->y());
}
