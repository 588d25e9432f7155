// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/OutputVoice.h"

#include <algorithm>

namespace {

// Runs on the audio thread.
ToneShape shapeOf(Waveform waveform) noexcept
{
    switch (waveform) {
    case Waveform::Square:
        return ToneShape::Square;
    case Waveform::Triangle:
        return ToneShape::Triangle;
    case Waveform::Sawtooth:
        return ToneShape::Sawtooth;
    // Noise lands here too. Its shape doesn't matter, because render() takes noise from the
    // buffers and not from the oscillator.
    default:
        return ToneShape::Sine;
    }
}

} // namespace

// The wanted values are stored first because applyWave() reads them.
void OutputVoice::set(VoiceWave wave, double frequencyHz, double gain) noexcept
{
    m_next = wave;
    m_gain = gain;
    m_frequencyHz = frequencyHz;
    if (m_ramp.silent()) {
        applyWave(); // nothing sounds: no need to fade
    } else {
        // The old waveform takes the new frequency at once, even while it fades out.
        m_tone.set(shapeOf(m_wave.waveform), frequencyHz);
    }
    // A different waveform first needs a fade to zero, after which render() swaps it in. Asking
    // for the old waveform again in mid-fade makes the two equal, and the gain climbs back from
    // where it is.
    m_ramp.rampTo(m_wave == m_next ? gain : 0.0);
}

void OutputVoice::setBandLimit(double frequencyHz) noexcept
{
    if (frequencyHz == m_frequencyHz)
        return;
    m_frequencyHz = frequencyHz;
    m_tone.set(shapeOf(m_wave.waveform), frequencyHz);
}

void OutputVoice::applyWave() noexcept
{
    m_wave = m_next;
    m_tone.set(shapeOf(m_wave.waveform), m_frequencyHz);
}

// The waiting waveform counts as well, since render() may swap it in partway through a block and
// then read its noise at once.
bool OutputVoice::needsNoise(bool shared) const noexcept
{
    auto uses = [shared](VoiceWave w) { return IsNoise(w.waveform) && w.sharedNoise == shared; };
    return !silent() && (uses(m_wave) || uses(m_next));
}

int OutputVoice::render(const std::uint64_t* phases, NoiseValues own, NoiseValues left, double* out,
                        int frames) noexcept
{
    int done = 0;
    while (done < frames) {
        if (silent()) {
            std::fill(out + done, out + frames, 0.0);
            return done;
        }
        // A piece in which the waveform stays the same.
        const int ramp = m_ramp.framesLeft();
        // A piece ends where the ramp ends, so the swap below falls on the exact frame: with 300
        // frames of fade left and 512 wanted, the pieces are 300 and 212.
        const int piece = ramp > 0 ? std::min(frames - done, ramp) : frames - done;
        double* o = out + done;
        if (IsNoise(m_wave.waveform)) {
            const NoiseValues& noise = m_wave.sharedNoise ? left : own;
            std::copy_n((m_wave.waveform == Waveform::PinkNoise ? noise.pink : noise.white) + done, piece, o);
        } else {
            m_tone.render(phases + done, o, piece);
        }
        for (int i = 0; i < piece; ++i)
            o[i] = std::clamp(o[i] * m_ramp.next(), -1.0, 1.0);
        done += piece;
        if (m_ramp.framesLeft() == 0 && !(m_wave == m_next)) {
            // Faded out: the new waveform fades in.
            applyWave();
            // If the wanted gain is 0, no ramp starts and the next pass fills the rest with zeros.
            m_ramp.rampTo(m_gain);
        }
    }
    return frames;
}
