#pragma once
// A main window in a private working directory that records from the
// scripted capture device, with helpers that feed it buffers of known
// signals and read back its screen.

#include "WorkDirFixture.h"
#include "capture/ScriptedWaveIn.h"
#include "capture/UWavein.h"
#include "cycle/CycleGlobals.h"
#include "shell/MainUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

/// One buffer of 4410 interleaved stereo frames: left(f), right(f).
inline std::vector<std::int16_t> MakeBuffer(const std::function<double(int)>& left,
                                            const std::function<double(int)>& right)
{
    std::vector<std::int16_t> samples(8820);
    for (int f = 0; f < 4410; ++f) {
        samples[2 * f] = static_cast<std::int16_t>(std::lround(left(f)));
        samples[2 * f + 1] = static_cast<std::int16_t>(std::lround(right(f)));
    }
    return samples;
}

/// A sine of \a amplitude raw units at \a hz, starting at phase 0.
inline std::function<double(int)> Sine(double amplitude, double hz)
{
    return [=](int f) { return amplitude * std::sin(2 * std::numbers::pi * hz * f / 44100.0); };
}

/// A square wave of \a amplitude at \a hz: +amplitude in the first half period.
inline std::function<double(int)> Square(double amplitude, double hz)
{
    return [=](int f) { return std::fmod(f * hz / 44100.0, 1.0) < 0.5 ? amplitude : -amplitude; };
}

inline std::function<double(int)> Dc(double value)
{
    return [=](int) { return value; };
}

/// value(f) = start + step × f.
inline std::function<double(int)> Ramp(double start, double step)
{
    return [=](int f) { return start + step * f; };
}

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
