// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SampleHistory.h"

#include <algorithm>

// Keeps three arrays of equal length in step, one per signal. Each feed() moves the old samples
// towards index 0 and writes the new ones at the end, so the newest frame is always the last
// element.
SampleHistory::SampleHistory(int frames)
    : m_frames(std::max(frames, 1))
{
    for (auto& signal : m_samples)
        signal.assign(static_cast<std::size_t>(m_frames), 0.0f);
}

void SampleHistory::feed(const std::int16_t* interleaved, int frames)
{
    if (frames <= 0)
        return;
    // With a history of 4 frames, a buffer of 6 skips 2, adds 4 and keeps none.
    const int skipped = std::max(0, frames - m_frames);
    const int added = frames - skipped;
    const int kept = m_frames - added;
    interleaved += 2 * skipped;

    // The ranges may overlap: copying forwards works because added is at least 1 here.
    for (auto& signal : m_samples)
        std::copy(signal.begin() + added, signal.end(), signal.begin());
    float* ch1 = m_samples[Ch1].data() + kept;
    float* ch2 = m_samples[Ch2].data() + kept;
    float* difference = m_samples[Difference].data() + kept;
    for (int f = 0; f < added; ++f) {
        const int left = interleaved[2 * f];
        const int right = interleaved[2 * f + 1];
        ch1[f] = static_cast<float>(left);
        ch2[f] = static_cast<float>(right);
        // Integers up to 65535 in magnitude: exact in a float.
        difference[f] = static_cast<float>(left - right);
    }
    // Stops growing once the history is full.
    m_validFrames = std::min(m_frames, m_validFrames + added);
}

void SampleHistory::clear()
{
    for (auto& signal : m_samples)
        std::fill(signal.begin(), signal.end(), 0.0f);
    m_validFrames = 0;
}
