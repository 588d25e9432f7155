// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One output of the generator: its wave, its level and their changes.

#include "generator/GainRamp.h"
#include "generator/GeneratorSettings.h"
#include "generator/ToneOscillator.h"

#include <cstdint>

/// What an output plays, as the audio thread sees it: a waveform other than
/// SameAsLeft, and for noise whether it is the Left output's own samples.
struct VoiceWave {
    Waveform waveform = Waveform::Sine;
    bool sharedNoise = false;

    bool operator==(const VoiceWave&) const = default;
};

/// A piece of white noise and the same made pink.
struct NoiseValues {
    const double* white = nullptr;
    const double* pink = nullptr;
};

/// One output: a band-limited wave or noise, times a gain that ramps. A new
/// level ramps over 10 ms from the present one; a new waveform fades the old
/// one out over 10 ms, and the new one in over the next 10 ms (at once when
/// the output is silent); a new frequency applies at once, the phase going
/// on. Values are clamped to [-1, 1], which only noise reaches.
class OutputVoice {
public:
    explicit OutputVoice(const BandLimitedTables& tables) : m_tone(tables) { }

    /// Sets what to play, at \a frequencyHz (the highest while a phase
    /// glides), at \a gain (0 for off). Runs on the audio thread.
    void set(VoiceWave wave, double frequencyHz, double gain) noexcept;

    /// Only the frequency that decides the band limit. Runs on the audio thread.
    void setBandLimit(double frequencyHz) noexcept;

    /// Silent and staying so: no ramp, no waveform waiting. Runs on the
    /// audio thread.
    bool silent() const noexcept { return m_ramp.silent() && m_wave == m_next; }
    /// Whether the output plays noise, or is about to; \a shared asks for
    /// the Left output's noise instead of its own. Runs on the audio thread.
    bool needsNoise(bool shared) const noexcept;

    /// Writes \a frames values: the wave at \a phases, or noise from \a own
    /// or \a left (the Left output's). Returns how many frames from the start
    /// are sound; the rest are silence, exact zeros. Runs on the audio thread.
    int render(const std::uint64_t* phases, NoiseValues own, NoiseValues left, double* out, int frames) noexcept;

private:
    /// Makes the wanted waveform the one playing. Runs on the audio thread.
    void applyWave() noexcept;

    ToneOscillator m_tone;
    GainRamp m_ramp;
    VoiceWave m_wave;   // playing
    VoiceWave m_next;   // wanted; differs from m_wave while the old one fades out
    double m_gain = 0.0; // wanted
    double m_frequencyHz = DefaultFrequencyHz;
};
