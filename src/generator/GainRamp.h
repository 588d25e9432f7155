// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The level of an output, moved in straight lines of 10 ms.

#include "generator/GeneratorSettings.h"

/// A gain that goes to each new target in a straight line over
/// GeneratorRampFrames frames, starting from wherever it is (also in the
/// middle of another ramp), so that no frame moves by more than the whole
/// change over 10 ms. It starts at zero.
class GainRamp {
public:
    /// Starts a ramp to \a target, unless it is the target already. Runs on
    /// the audio thread.
    void rampTo(double target) noexcept
    {
        if (target == m_target)
            return;
        m_target = target;
        m_step = (target - m_gain) / GeneratorRampFrames;
        m_framesLeft = GeneratorRampFrames;
    }

    /// The gain of the next frame. Runs on the audio thread.
    double next() noexcept
    {
        if (m_framesLeft > 0) {
            m_gain = --m_framesLeft == 0 ? m_target : m_gain + m_step;
        }
        return m_gain;
    }

    /// Frames until the ramp reaches its target; 0 when it is there. Runs
    /// on the audio thread.
    int framesLeft() const noexcept { return m_framesLeft; }
    /// At zero and staying there. Runs on the audio thread.
    bool silent() const noexcept { return m_framesLeft == 0 && m_gain == 0.0; }

private:
    double m_gain = 0.0;
    double m_target = 0.0;
    double m_step = 0.0;
    int m_framesLeft = 0;
};
