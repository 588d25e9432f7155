// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DistortionCycle.h"

// Pushes captured frames into one sample history shared by both channels and recomputes a
// channel's figures from it after each change of input, visibility or weighting. Each path ends in
// analyse(), so stored figures match the current settings.
DistortionCycle::DistortionCycle()
    : m_history(DistortionAnalyzer::Size)
{
}

void DistortionCycle::analyse(int channel)
{
    // A hidden channel or a history not yet full gets default figures, which read as not
    // available, so stale results never outlive the data behind them.
    if (!m_shown[channel] || m_history.validFrames() < DistortionAnalyzer::Size) {
        m_figures[channel] = DistortionFigures();
        return;
    }
    const auto signal = channel == 0 ? SampleHistory::Ch1 : SampleHistory::Ch2;
    m_figures[channel] = m_analyzer.analyse(m_history.samples(signal), m_weighting);
}

void DistortionCycle::feed(const std::int16_t* interleaved, int frames)
{
    if (frames <= 0)
        return;
    m_history.feed(interleaved, frames);
    analyse(0);
    analyse(1);
}

void DistortionCycle::setShown(bool ch1, bool ch2)
{
    const bool shown[2] = {ch1, ch2};
    for (int channel = 0; channel < 2; ++channel) {
        // Only a channel whose state changes is analysed again.
        if (shown[channel] == m_shown[channel])
            continue;
        m_shown[channel] = shown[channel];
        analyse(channel);
    }
}

void DistortionCycle::setWeighting(NoiseWeighting weighting)
{
    if (weighting == m_weighting)
        return;
    m_weighting = weighting;
    analyse(0);
    analyse(1);
}

void DistortionCycle::clear()
{
    m_history.clear();
    analyse(0);
    analyse(1);
}
