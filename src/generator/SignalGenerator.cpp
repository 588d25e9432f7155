// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/SignalGenerator.h"

#include <algorithm>
#include <cmath>

namespace {

// The streams of random bits drawn from one seed.
enum Stream : std::uint64_t { LeftNoise = 1, RightNoise, LeftDither, RightDither };

// Runs on the audio thread.
std::uint64_t streamSeed(std::uint64_t seed, Stream stream) noexcept
{
    // Four streams to a seed, numbered 1 to 4, keep neighbouring seeds apart: seed 1 gives 5 to 8
    // and seed 2 gives 9 to 12.
    return seed * 4 + stream; // RandomBits mixes it into a state of its own
}

// Runs on the audio thread.
double gainOf(double levelDbfs) noexcept
{
    // 0 dBFS gives 1 and -20 gives 0.1. Even -100 gives 0.00001, so a gain of exactly 0 means
    // switched off.
    return std::pow(10.0, levelDbfs / 20.0);
}

} // namespace

SignalGenerator::SignalGenerator()
    : m_left(BandLimitedTables::shared())
    , m_right(BandLimitedTables::shared())
{
}

// Only corrected settings reach the audio thread, and they are published even when there are
// problems to return.
CheckedSettings SignalGenerator::setSettings(const GeneratorSettings& settings)
{
    CheckedSettings checked = CheckSettings(settings);
    m_mailbox.publish(checked.settings);
    return checked;
}

void SignalGenerator::restart(const GeneratorSettings& settings) noexcept
{
    m_phase.restart(StereoPhase::turnOf(settings.rightPhaseDegrees));
    m_leftNoise.restart(streamSeed(settings.noiseSeed, LeftNoise));
    m_rightNoise.restart(streamSeed(settings.noiseSeed, RightNoise));
    m_leftDither.reseed(streamSeed(settings.noiseSeed, LeftDither));
    m_rightDither.reseed(streamSeed(settings.noiseSeed, RightDither));
}

// Turns settings into what the voices play. The silence test must come before the calls to set(),
// which start the ramps.
void SignalGenerator::apply(const GeneratorSettings& s) noexcept
{
    const double leftGain = s.outputOn && s.left.on ? gainOf(s.left.levelDbfs) : 0.0;
    const double rightGain = s.outputOn && s.right.on ? gainOf(s.right.levelDbfs) : 0.0;
    const bool sameAsLeft = s.right.waveform == Waveform::SameAsLeft;
    const Waveform rightWaveform = sameAsLeft ? s.left.waveform : s.right.waveform;
    m_rightHz = sameAsLeft ? s.left.frequencyHz : s.right.frequencyHz;

    // Only a start from full silence rewinds the phases, noise and dither. An output that joins a
    // sounding one leaves them running.
    if (m_left.silent() && m_right.silent() && (leftGain > 0.0 || rightGain > 0.0)) {
        restart(s);
    } else if (s.noiseSeed != m_applied.noiseSeed) {
        // The seed changed without a restart: the noise moves to the new sequence, while the
        // dither keeps its own until the next restart.
        m_leftNoise.reseed(streamSeed(s.noiseSeed, LeftNoise));
        m_rightNoise.reseed(streamSeed(s.noiseSeed, RightNoise));
    }
    m_phase.setIncrements(StereoPhase::increment(s.left.frequencyHz), StereoPhase::increment(m_rightHz));
    m_phase.setOffset(StereoPhase::turnOf(s.rightPhaseDegrees));

    m_left.set({s.left.waveform, false}, s.left.frequencyHz, leftGain);
    // Noise alone is marked as shared. A Right sine switched to "same as Left" over a Left sine
    // therefore compares equal and plays on without a fade.
    m_right.set({rightWaveform, sameAsLeft && IsNoise(rightWaveform)}, m_rightHz + m_phase.glideHz(), rightGain);
    m_applied = s;
}

void SignalGenerator::render(std::int16_t* interleavedStereo, std::size_t frames) noexcept
{
    // New settings are taken up once, before the first frame, so one call plays under one set of
    // settings.
    if (m_mailbox.refresh())
        apply(m_mailbox.current());

    std::int16_t* out = interleavedStereo;
    while (frames > 0) {
        // The minimum is taken as std::size_t, so a large frame count can't overflow the int.
        int n = static_cast<int>(std::min<std::size_t>(frames, Block));
        // In silence, phases, noise and dither all stand still.
        if (m_left.silent() && m_right.silent()) {
            std::fill(out, out + 2 * n, std::int16_t{0});
        } else {
            // The Right output's band limit covers the glide of its phase,
            // from its first frame to its last, whatever the pieces.
            if (m_phase.glideFramesLeft() > 0)
                n = std::min(n, m_phase.glideFramesLeft());
            m_right.setBandLimit(m_rightHz + m_phase.glideHz());
            m_phase.advance(m_leftPhases.data(), m_rightPhases.data(), n);
            // The Left noise is also needed when only the Right output plays it, for instance with
            // the Left switched off.
            if (m_left.needsNoise(false) || m_right.needsNoise(true))
                m_leftNoise.render(m_leftWhite.data(), m_leftPink.data(), n);
            if (m_right.needsNoise(false))
                m_rightNoise.render(m_rightWhite.data(), m_rightPink.data(), n);
            const NoiseValues leftNoise{m_leftWhite.data(), m_leftPink.data()};
            const NoiseValues rightNoise{m_rightWhite.data(), m_rightPink.data()};
            const int leftSound = m_left.render(m_leftPhases.data(), leftNoise, leftNoise, m_leftValues.data(), n);
            const int rightSound = m_right.render(m_rightPhases.data(), rightNoise, leftNoise, m_rightValues.data(), n);
            for (int i = 0; i < n; ++i) {
                // Dither goes only on frames that sound; the others are exact zeros and draw
                // nothing from the dither.
                out[2 * i] = i < leftSound ? m_leftDither(m_leftValues[i]) : std::int16_t{0};
                out[2 * i + 1] = i < rightSound ? m_rightDither(m_rightValues[i]) : std::int16_t{0};
            }
        }
        out += 2 * n;
        frames -= static_cast<std::size_t>(n);
    }
}
