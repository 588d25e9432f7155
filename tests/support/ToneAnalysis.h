// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Measurements of rendered or recorded sound for the tests: tone levels and
// phases, frequency, THD+N, spurious components between harmonics, and band
// levels of noise. Written from textbook methods for the tests alone, so that
// they judge the generator without sharing any of its code; they work as well
// on what parec records from a sound server.

#include <cstdint>
#include <vector>

namespace tone {

/// One channel (0 left, 1 right) of interleaved 16-bit stereo, as doubles.
std::vector<double> Channel(const std::vector<std::int16_t>& interleaved, int channel);

/// A sine fitted by least squares: x[n] ~ offset + amplitude * sin(2 pi f n / rate + phase).
struct ToneFit {
    double amplitude = 0.0;
    double phaseRadians = 0.0; ///< at the first sample, in (-pi, pi]
    double offset = 0.0;
    double residualRms = 0.0; ///< what the sine and the offset leave
};

/// Fits a sine of \a frequencyHz (and a constant) to \a x.
ToneFit FitTone(const std::vector<double>& x, double frequencyHz, double rate);

/// The frequency from the upward crossings of the mean (with a hysteresis
/// of a tenth of the peak-to-peak value), each placed between its two
/// samples by linear interpolation, fitted by a straight line over all
/// crossings. For tones of some eight samples a period or more (up to about
/// 5 kHz), where every period crosses the hysteresis; 0 for fewer than
/// three crossings.
double EstimateFrequency(const std::vector<double>& x, double rate);

/// THD+N in dB: the RMS of what is left after the fundamental (fitted at
/// the frequency estimated from \a x) and the mean are taken out, relative
/// to the fundamental's RMS, over the whole band.
double ThdPlusNDb(const std::vector<double>& x, double rate);

/// The difference of the phases of two channels' tones at \a frequencyHz, in
/// degrees within (-180, 180]: positive when \a second leads \a first.
double PhaseDifferenceDegrees(const std::vector<double>& first, const std::vector<double>& second,
                              double frequencyHz, double rate);

/// The power spectrum of a whole record under a Kaiser window (beta 20,
/// side lobes below -150 dB), as mean square per bin: a component's bins
/// (its main lobe, LobeBins either side) add up to its mean square wherever
/// it falls between bins.
class PowerSpectrum {
public:
    static constexpr int LobeBins = 7;

    PowerSpectrum(const std::vector<double>& x, double rate);

    double binHz() const { return m_binHz; }
    const std::vector<double>& bins() const { return m_power; }

    /// The mean square of the component at \a hz: its main lobe's bins.
    double componentPower(double hz) const;

    /// The level in dB of the component at \a hz relative to the one at \a referenceHz.
    double relativeDb(double hz, double referenceHz) const;

    /// The strongest component that lies more than two lobes from every
    /// multiple of \a fundamentalHz (DC included) and below \a topHz, in dB
    /// relative to the fundamental; \a atHz receives its frequency.
    double worstSpurDbc(double fundamentalHz, double topHz, double* atHz = nullptr) const;

private:
    double lobeSum(long centre) const;

    double m_binHz = 0.0;
    std::vector<double> m_power;
};

/// Welch's average of Hann-windowed periodograms (65536 points, half
/// overlapping) as a power spectral density: mean square per Hz.
class NoiseSpectrum {
public:
    static constexpr int Segment = 65536;

    NoiseSpectrum(const std::vector<double>& x, double rate);

    /// The mean density of the bins whose centres lie in [lowHz, highHz), in dB.
    double bandDensityDb(double lowHz, double highHz) const;

private:
    double m_binHz = 0.0;
    std::vector<double> m_density;
};

/// A straight line fitted by least squares.
struct Line {
    double slope = 0.0;
    double intercept = 0.0;
    double at(double x) const { return intercept + slope * x; }
};

Line FitLine(const std::vector<double>& x, const std::vector<double>& y);

} // namespace tone
