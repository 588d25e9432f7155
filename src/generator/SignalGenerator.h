// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signal generator: two outputs of band-limited waves or noise, played
// by an output stream from the audio thread.

#include "common/SoundSource.h"
#include "generator/GeneratorSettings.h"
#include "generator/NoiseSource.h"
#include "generator/OutputVoice.h"
#include "generator/SettingsCheck.h"
#include "generator/StereoPhase.h"
#include "generator/TpdfQuantizer.h"
#include "generator/TripleBuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// The generator's sound as a SoundSource: 44100 frames a second of 16-bit
/// stereo with TPDF dither, Left first. Settings come from one thread (the
/// window's) through setSettings() and reach the audio thread through a
/// lock-free mailbox at the start of its next render(); the latest wins.
///
/// It is silent until switched on (GeneratorSettings::outputOn), and every
/// switch-on from silence starts the same way: phases at zero, the noise and
/// the dither from the seed. Switching on or off, and a new level, ramp over
/// 10 ms; a new waveform fades out and in (10 ms each); a new frequency
/// keeps the phase going. An output that is off, or fully faded out, gives
/// exact zeros.
///
/// All memory is taken at construction: the band-limited tables are shared
/// by every generator of the program and built by the first (some 30 ms,
/// with FFTW's planner, so construct generators on the window's thread),
/// and they live until the program ends, so stop the stream that renders
/// before then. render() allocates nothing, takes no lock and never waits.
class SignalGenerator final : public SoundSource {
public:
    SignalGenerator();

    /// Checks \a settings, clamping what is out of range (see CheckSettings),
    /// and hands the result to the audio thread. Call from one thread only.
    /// Returns the settings as they will play and what had to change.
    CheckedSettings setSettings(const GeneratorSettings& settings);

    /// Runs on the audio thread: no allocation, no lock, no wait.
    void render(std::int16_t* interleavedStereo, std::size_t frames) noexcept override;

private:
    static constexpr int Block = 256;

    /// Takes new settings. Runs on the audio thread.
    void apply(const GeneratorSettings& settings) noexcept;
    /// Phases to zero, noise and dither from the seed. Runs on the audio thread.
    void restart(const GeneratorSettings& settings) noexcept;

    TripleBuffer<GeneratorSettings> m_mailbox;
    // Only the audio thread touches what follows.
    GeneratorSettings m_applied;
    StereoPhase m_phase;
    OutputVoice m_left;
    OutputVoice m_right;
    NoiseSource m_leftNoise;
    NoiseSource m_rightNoise;
    TpdfQuantizer m_leftDither;
    TpdfQuantizer m_rightDither;
    double m_rightHz = DefaultFrequencyHz; // the Right output's frequency, with no glide
    std::array<std::uint64_t, Block> m_leftPhases{};
    std::array<std::uint64_t, Block> m_rightPhases{};
    std::array<double, Block> m_leftWhite{};
    std::array<double, Block> m_leftPink{};
    std::array<double, Block> m_rightWhite{};
    std::array<double, Block> m_rightPink{};
    std::array<double, Block> m_leftValues{};
    std::array<double, Block> m_rightValues{};
};
