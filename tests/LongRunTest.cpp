// SPDX-License-Identifier: GPL-3.0-or-later
// An hour of input (36000 buffers) through a live main window as fast as the
// cycle runs, with the settings changing along the way: nothing may fail and
// memory must stay flat.

#include "ScopeFixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QFile>
#include <QScrollBar>

#include "shell/RadioGroup.h"

namespace {

// Finds this process's resident size in kB from procfs. An unopenable file or a missing entry
// gives -1, which the ASSERT_GT on warmKb in both tests turns into a failure instead of a
// meaningless comparison.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:" is six characters long, so mid(6) leaves something like "   51234 kB"; trimmed
        // and cut at the space, that gives 51234.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

} // namespace

TEST_F(ScopeFixture, AnHourOfBuffersLeavesMemoryFlat)
{
    constexpr int Buffers = 36000;
    const std::vector<std::int16_t> buffers[] = {
        MakeBuffer(Sine(9830, 1000), Square(6554, 500)),
        MakeBuffer(Sine(30000, 440), Sine(-20000, 1300)),
        MakeBuffer(Dc(0), Ramp(-32768, 14.8)),
    };
    device.setCallLog(false);
    long warmKb = 0;
    for (int k = 0; k < Buffers; ++k) {
        // Walk through the settings every second of input.
        if (k % 10 == 0) {
            // 36000 buffers make 3600 steps. The differing divisors keep the settings out of
            // phase: step 47 sets View to 2, TimeDivGroup to 0 and TriggerMode to 1.
            const int step = k / 10;
            form->View->setItemIndex(step % 5);
            form->TimeDivGroup->setItemIndex(step / 5 % 3);
            form->TriggerSource->setItemIndex(step / 15 % 3);
            form->TriggerMode->setItemIndex(step / 45 % 3);
            form->TriggerPos->setItemIndex(step / 7 % 2);
            form->ZoomBox->setChecked(step / 11 % 2);
            form->ZoomScrollBar->setValue(step % 91);
            form->VoltDivCh1Group->setItemIndex(step / 3 % 6);
            // Whether the box is enabled is asked after the settings above have been applied; a
            // disabled box is set unchecked.
            form->OverwriteBox->setChecked(step / 13 % 2 && form->OverwriteBox->isEnabled());
            form->FreezeBox->setChecked(step / 17 % 4 == 3 && form->FreezeBox->isEnabled());
            if (step % 23 == 0 && form->TriggerButton->isEnabled())
                form->TriggerButtonClick();
            form->MarkerImageMouseDown(step % 2 ? Qt::LeftButton : Qt::RightButton, step % 442, step % 401);
        }
        // The waveform changes after 100 buffers: 0-99 use the first, 100-199 the second, and 300
        // starts over.
        Cycle(buffers[k / 100 % 3]);
        // A fatal assertion in a helper returns from that helper alone, so the loop has to stop
        // itself.
        if (HasFatalFailure())
            return;
        // The baseline waits until first-use allocations are done, so they don't count as growth.
        if (k == 2000)
            warmKb = residentKb();
    }
    const long endKb = residentKb();
    EXPECT_EQ(form->WaveIn()->BuffersDone, Buffers);
    EXPECT_EQ(device.queuedCount(), 3u);
    ASSERT_GT(warmKb, 0);
    // 1024 kB over the remaining 33999 buffers allows about 30 bytes a buffer.
    EXPECT_LT(endKb - warmKb, 1024) << "resident memory grew from " << warmKb << " kB to " << endKb << " kB";
    std::printf("resident memory after 2000 buffers: %ld kB, after %d: %ld kB\n", warmKb, Buffers, endKb);
}

TEST_F(ScopeFixture, AHundredLostInputsLeaveMemoryFlat)
{
    // The sound server goes away and comes back, again and again: each time
    // the window makes a new recorder and opens it.
    const std::vector<std::int16_t> silence(8820, 0);
    device.setCallLog(false);
    Cycle(silence);
    long warmKb = 0;
    for (int loss = 0; loss < 100; ++loss) {
        ASSERT_TRUE(device.fail("The sound input stopped: the stream ended."));
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(form->RetryingInput());
        // Called directly, so that a hundred losses need no waiting for the retry timer.
        form->RetryInput();
        Cycles(3, silence);
        ASSERT_FALSE(form->RetryingInput()) << "after loss " << loss;
        if (loss == 9)
            warmKb = residentKb();
    }
    const long endKb = residentKb();
    ASSERT_GT(warmKb, 0);
    EXPECT_LT(endKb - warmKb, 1024) << "resident memory grew from " << warmKb << " kB to " << endKb << " kB";
    std::printf("resident memory after 10 losses: %ld kB, after 100: %ld kB\n", warmKb, endKb);
}
