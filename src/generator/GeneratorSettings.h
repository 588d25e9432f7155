// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signal generator's settings as plain data: what its window and the
// command line set, and what the audio thread reads.

#include <cstdint>

/// Frames per second of the generator's output.
inline constexpr int GeneratorFrameRate = 44100;
/// The length of every ramp of the level: 10 ms.
inline constexpr int GeneratorRampFrames = GeneratorFrameRate / 100;

inline constexpr double MinFrequencyHz = 1.0;
inline constexpr double MaxFrequencyHz = 20000.0;
/// Frequencies are kept in steps of this size.
inline constexpr double FrequencyStepHz = 0.01;
inline constexpr double DefaultFrequencyHz = 1000.0;
inline constexpr double MinLevelDbfs = -100.0;
inline constexpr double MaxLevelDbfs = 0.0;
inline constexpr double DefaultLevelDbfs = -20.0;
inline constexpr double MaxPhaseDegrees = 360.0;

/// What an output plays. SameAsLeft is for the Right output only.
enum class Waveform { Sine, Square, Triangle, Sawtooth, WhiteNoise, PinkNoise, SameAsLeft };

/// True for white and pink noise, which have no frequency and no phase.
constexpr bool IsNoise(Waveform waveform)
{
    return waveform == Waveform::WhiteNoise || waveform == Waveform::PinkNoise;
}

/// One output's settings.
///
/// What the level means: for the periodic waveforms (sine, square, triangle,
/// sawtooth) it is the peak of the wave relative to full scale, the
/// band-limited wave's own overshoot near its edges included: at 0 dBFS the
/// highest peak reaches full scale and no sample goes beyond it. For noise it
/// is the RMS relative to that of a full-scale sine, so that a noise and a
/// sine at the same setting carry the same power and read the same on an RMS
/// meter (a level for a signal without a fixed peak). The noise's peaks are
/// held at full scale: its samples are nearly Gaussian, so up to -12 dBFS
/// they stay below it (white noise never reaches it, pink noise about once
/// in twenty minutes), while at -6 dBFS some 0.4 % (white) to 0.5 % (pink)
/// of the samples and at 0 dBFS some 16 % are held there, and the RMS falls
/// short of the setting by 1.3 dB at 0 dBFS.
///
/// Full scale is a peak of 32766, one step below the largest 16-bit value,
/// which leaves room for the dither's one step either way.
struct OutputSettings {
    bool on = true;
    Waveform waveform = Waveform::Sine;
    /// For the periodic waveforms, from MinFrequencyHz to MaxFrequencyHz.
    double frequencyHz = DefaultFrequencyHz;
    /// From MinLevelDbfs to MaxLevelDbfs.
    double levelDbfs = DefaultLevelDbfs;

    bool operator==(const OutputSettings&) const = default;
};

/// Everything the generator plays. "Same as Left" on the Right output plays
/// the Left output's waveform at its frequency (the very same samples, for
/// noise), at the Right output's own level and switch, shifted by the phase.
struct GeneratorSettings {
    /// The master switch, off at every start.
    bool outputOn = false;
    OutputSettings left;
    OutputSettings right;
    /// How far the Right output leads the Left, from 0 to 360 degrees, when
    /// both play at the same frequency (for Lissajous figures in XY); it
    /// applies to the periodic waveforms and to "same as Left".
    double rightPhaseDegrees = 0.0;
    /// The start of the noise and of the dither: the same seed gives the same
    /// samples from every switch-on.
    std::uint64_t noiseSeed = 1;

    bool operator==(const GeneratorSettings&) const = default;
};
