// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window in a private working directory that records from the
// scripted capture device, with helpers that feed it buffers of known
// signals and read back its screen.

#include "Signals.h"
#include "WorkDirFixture.h"
#include "support/ScriptedWaveIn.h"
#include "capture/UWavein.h"
#include "cycle/CycleGlobals.h"
#include "shell/MainUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

class ScopeFixture : public WorkDirFixture {
protected:
    std::unique_ptr<TMainForm> form;

    void SetUp() override
    {
        WorkDirFixture::SetUp();
        form = std::make_unique<TMainForm>();
    }

    void TearDown() override
    {
        form.reset();
        WorkDirFixture::TearDown();
    }

    /// Delivers one buffer and runs the cycle it causes.
    void Cycle(const std::vector<std::int16_t>& samples)
    {
        ASSERT_TRUE(device.deliver(samples)) << "no buffer was queued";
        // Everything posted, as the event loop would: the buffer and what the
        // cycle posts to the controls.
        QCoreApplication::sendPostedEvents();
    }

    /// Runs \a n cycles on the same buffer.
    void Cycles(int n, const std::vector<std::int16_t>& samples)
    {
        for (int i = 0; i < n; ++i)
            Cycle(samples);
    }

    const CycleState& Last() const { return form->LastCycle(); }

    /// The colour on the screen at (x, y), as 0xRRGGBB.
    Rgb ScreenPixel(int x, int y) const { return form->ScopeCanvas.pixel(x, y); }
};
