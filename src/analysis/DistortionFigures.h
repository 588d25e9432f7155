// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The distortion and noise figures of one channel.

#include <array>

/// One harmonic of the fundamental: counted only below 20 kHz.
struct HarmonicFigure
{
    bool available = false; ///< it lies below 20 kHz
    double frequencyHz = 0.0;
    double power = 0.0; ///< mean square in raw units squared, summed over its main lobe
};

/// What the distortion analysis finds in one record of one channel, as
/// powers (mean squares in raw units squared) from which every ratio
/// follows. The powers of the residual and the noise are weighted as asked.
/// The fundamental and its ratios are only meaningful when \c available is
/// true; THD only when \c thdAvailable is true too (a harmonic lies below
/// 20 kHz). The RMS and peak of the record are always there once it held
/// samples (\c measured).
struct DistortionFigures
{
    /// Harmonics 2 to 10.
    static constexpr int FirstHarmonic = 2;
    static constexpr int LastHarmonic = 10;
    static constexpr int Harmonics = LastHarmonic - FirstHarmonic + 1;

    bool measured = false;        ///< the record held samples
    double rms = 0.0;             ///< of the whole record as it is, raw units
    double peak = 0.0;            ///< the largest magnitude of a sample, raw units

    bool available = false;       ///< a fundamental stands 20 dB above the rest
    double frequencyHz = 0.0;
    double fundamentalPower = 0.0;
    double residualPower = 0.0;   ///< everything but the fundamental, 20 Hz to 20 kHz
    double noisePower = 0.0;      ///< the residual without harmonics 2 to 10
    bool thdAvailable = false;
    double harmonicsPower = 0.0;  ///< harmonics 2 to 10 below 20 kHz
    std::array<HarmonicFigure, Harmonics> harmonics{};

    /// Harmonic \a order (2 to 10).
    const HarmonicFigure& harmonic(int order) const { return harmonics[static_cast<std::size_t>(order - FirstHarmonic)]; }

    /// THD: the harmonics' RMS over the fundamental's, as a fraction.
    double thdRatio() const;
    /// THD+N: the residual's RMS over the fundamental's, as a fraction.
    double thdNRatio() const;
    /// The same in decibels (20 log10 of the fractions), at least -200 dB.
    double thdDb() const;
    double thdNDb() const;
    /// SINAD: the fundamental's power over the residual's, in decibels.
    double sinadDb() const;
    /// SNR: the fundamental's power over the noise's, in decibels.
    double snrDb() const;
    /// ENOB from SINAD as IEEE 1241 defines it: (SINAD - 1.76) / 6.02.
    double enobBits() const;
    /// Harmonic \a order's level relative to the fundamental, in dBc.
    double harmonicDbc(int order) const;
};

/// 10 log10(\a ratio) of a power ratio, at least -200 dB.
double powerRatioDb(double ratio);
