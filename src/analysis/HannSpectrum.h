// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The power spectrum of one block of samples through a Hann window and FFTW.

#include <vector>

struct fftw_plan_s;

/// A real FFT of a fixed length with its FFTW plan, made once at
/// construction, and the periodic Hann window. transform() allocates
/// nothing. The powers are scaled as SpectrumAnalyzer's: a sine centred on
/// a bin reads its mean square there (amplitude^2 / 2), a DC level its
/// square, and its neighbours a quarter of that each; summed over all bins,
/// a sine reads NoiseBandwidth times its mean square.
///
/// FFTW's planner is not thread-safe: construct on one thread.
class HannSpectrum
{
public:
    /// The Hann window's equivalent noise bandwidth in bins: the sum over
    /// all bins of what a sine puts into them, over its mean square.
    static constexpr double NoiseBandwidth = 1.5;

    /// A transform of \a size samples (even, at least 4).
    explicit HannSpectrum(int size);
    ~HannSpectrum();
    HannSpectrum(const HannSpectrum&) = delete;
    HannSpectrum& operator=(const HannSpectrum&) = delete;

    int size() const { return m_size; }
    /// Bins from DC to the Nyquist frequency, inclusive: size() / 2 + 1.
    int bins() const { return m_size / 2 + 1; }

    /// Windows \a first (the older samples) followed by \a second, size()
    /// samples in all, and writes the power of every bin to \a power.
    /// Two pieces let a ring buffer be read where it wraps.
    void transform(const float* first, int firstCount, const float* second, double* power);

private:
    int m_size;
    double* m_input = nullptr;
    double* m_output = nullptr; // bins() complex values, real and imaginary parts interleaved
    fftw_plan_s* m_plan = nullptr;
    std::vector<double> m_window;
};
