// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ExponentialSweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Computes the whole sweep once, in the constructor; stereo() and the accessors only read the
// result. The fade lengths and the peak are settled before the loop, which shapes each sample with
// them.
ExponentialSweep::ExponentialSweep(const ResponseSettings& settings)
{
    const double rate = ResponseFrameRate;
    const auto frames = static_cast<std::size_t>(std::lround(settings.seconds * rate));
    const double octaveSeconds = settings.seconds / std::log2(settings.endHz / settings.startHz);
    const double rise = settings.seconds / std::log(settings.endHz / settings.startHz); // L
    // From 20 Hz to 20 kHz in 10 s an octave takes about 1.003 s, so the fades last about 0.167 s
    // and 0.042 s. The quarter limit keeps them from overlapping.
    m_fadeIn = std::min<std::size_t>(static_cast<std::size_t>(std::lround(octaveSeconds / 6.0 * rate)), frames / 4);
    m_fadeOut = std::min<std::size_t>(static_cast<std::size_t>(std::lround(octaveSeconds / 24.0 * rate)), frames / 4);
    m_amplitude = 32768.0 * std::pow(10.0, settings.levelDbfs / 20.0);

    m_samples.resize(frames);
    const double phaseScale = 2.0 * std::numbers::pi * settings.startHz * rise;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        double gain = 1.0;
        if (n < m_fadeIn)
            gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(n) / static_cast<double>(m_fadeIn));
        else if (n >= frames - m_fadeOut)
            gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(frames - 1 - n)
                                        / static_cast<double>(m_fadeOut));
        // expm1 keeps its precision where t / rise is tiny, and is exactly 0 at the first frame.
        const double value = gain * m_amplitude * std::sin(phaseScale * std::expm1(t / rise));
        // At 0 dBFS the peak is 32768, one more than 16 bits hold.
        m_samples[n] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }
}

std::vector<std::int16_t> ExponentialSweep::stereo(bool right) const
{
    std::vector<std::int16_t> frames(2 * m_samples.size(), 0);
    for (std::size_t n = 0; n < m_samples.size(); ++n) {
        frames[2 * n] = m_samples[n];
        if (right)
            frames[2 * n + 1] = m_samples[n];
    }
    return frames;
}
