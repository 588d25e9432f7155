// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the Distortion window shows, brought up to date once per
// captured buffer.

#include "analysis/DistortionAnalyzer.h"
#include "analysis/DistortionFigures.h"
#include "analysis/NoiseWeighting.h"
#include "analysis/SampleHistory.h"

#include <cstdint>

/// The distortion analysis of the capture: a history of the newest
/// DistortionAnalyzer::Size frames of CH1 and CH2, kept apart from the one
/// the Measurements and Spectrum windows read, and the figures of the
/// channels shown. There are no figures until the history is full. feed()
/// runs once per buffer and allocates nothing; while the picture is frozen
/// the caller stops feeding and the figures hold still.
class DistortionCycle
{
public:
    DistortionCycle();

    /// Takes one buffer of \a frames interleaved stereo frames of raw
    /// samples and analyses the channels shown.
    void feed(const std::int16_t* interleaved, int frames);

    /// Sets which channels are shown: a channel that comes into view is
    /// analysed from the history held, one that leaves it has no figures.
    void setShown(bool ch1, bool ch2);
    bool shown(int channel) const { return m_shown[channel]; }

    /// Sets the weighting of the noise and analyses the history held again.
    void setWeighting(NoiseWeighting weighting);
    NoiseWeighting weighting() const { return m_weighting; }

    /// Forgets all input: empty history, no figures.
    void clear();

    /// The figures of \a channel (0 for CH1, 1 for CH2).
    const DistortionFigures& figures(int channel) const { return m_figures[channel]; }

    const SampleHistory& history() const { return m_history; }

private:
    void analyse(int channel);

    SampleHistory m_history;
    DistortionAnalyzer m_analyzer;
    DistortionFigures m_figures[2];
    bool m_shown[2] = {true, true};
    NoiseWeighting m_weighting = NoiseWeighting::None;
};
