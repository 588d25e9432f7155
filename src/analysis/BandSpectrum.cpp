// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/BandSpectrum.h"

#include <algorithm>

// Turns a stream of stereo buffers into one running power average per channel. Each buffer enters
// the history, and once that is full, each further one triggers a transform whose powers are
// blended into the averages. reset() drops only the averages, so the next buffer gives a spectrum
// at once, while clear() also empties the history, which must then refill.
BandSpectrum::BandSpectrum()
    : m_history(Size)
    , m_transform(Size)
    , m_latest(Bins)
{
    for (auto& power : m_power)
        power.assign(Bins, 0.0);
}

void BandSpectrum::feed(const std::int16_t* interleaved, int frames)
{
    if (frames <= 0)
        return;
    m_history.feed(interleaved, frames);
    // Until the history is full the window would reach into silence that
    // was never recorded and read the levels too low.
    if (m_history.validFrames() < Size)
        return;
    ++m_buffers;
    const double weight = SpectrumAnalyzer::averagingWeight(m_buffers, m_averaging);
    for (int channel = 0; channel < 2; ++channel) {
        const auto signal = channel == 0 ? SampleHistory::Ch1 : SampleHistory::Ch2;
        m_transform.transform(m_history.samples(signal), Size, nullptr, m_latest.data());
        double* power = m_power[channel].data();
        const double* latest = m_latest.data();
        // Moves each average towards the newest power by the weight: from 8 with a new value of 4,
        // a weight of 0.25 gives 7.
        for (int k = 0; k < Bins; ++k)
            power[k] += weight * (latest[k] - power[k]);
    }
}

void BandSpectrum::setAveraging(SpectrumAveraging averaging)
{
    if (averaging == m_averaging)
        return;
    m_averaging = averaging;
    reset();
}

void BandSpectrum::reset()
{
    m_buffers = 0;
    for (auto& power : m_power)
        std::fill(power.begin(), power.end(), 0.0);
}

void BandSpectrum::clear()
{
    m_history.clear();
    reset();
}
