// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// THD, THD+N, SINAD, SNR and ENOB of one channel from a record of 32768
// frames.

#include "analysis/AnalysisConstants.h"
#include "analysis/DistortionFigures.h"
#include "analysis/NoiseWeighting.h"

#include <vector>

struct fftw_plan_s;

/// The distortion analysis behind the Distortion window and --measure: one
/// function, analyse(), makes the figures for both.
///
/// - The fundamental is the strongest bin of the record's spectrum (a
///   7-term Blackman-Harris window, side lobes 180 dB down) from two
///   periods to 20 kHz, refined by the four-parameter least-squares sine
///   fit (fitSine): its frequency and level owe nothing to where it falls
///   between bins.
/// - The residual is the record less the fitted sine. Its spectrum is the
///   record's less the fitted sine's, worked out exactly from the window's
///   transform in the few bins where the sine has any, so no second
///   transform is needed. THD+N and SINAD sum the residual from 20 Hz to
///   20 kHz (AES17's band), weighted as asked.
/// - Each harmonic 2 to 10 that lies below 20 kHz is the residual's power
///   summed over HarmonicHalfWidth bins either side of it, where all but
///   1.4e-5 of its power lies wherever it falls between bins. THD sums
///   them, unweighted.
/// - The noise is the residual without those harmonics' bins, scaled up by
///   the (weighted) share of the band they took; SNR is the fundamental
///   over it.
/// - There is no fundamental when the strongest bin is no peak, the fit
///   does not settle, it lies below two periods or above 20 kHz, or it does
///   not stand 20 dB above the unweighted residual.
///
/// The FFTW plan is made at construction (construct analysers on one
/// thread); analyse() allocates nothing.
class DistortionAnalyzer
{
public:
    /// Frames of one record.
    static constexpr int Size = 32768;
    static constexpr int Bins = Size / 2 + 1;
    static constexpr double BandLowHz = 20.0;
    static constexpr double BandHighHz = 20000.0;
    /// Bins either side of a harmonic that its power is summed over.
    static constexpr int HarmonicHalfWidth = 4;
    /// The fewest periods of the fundamental in a record.
    static constexpr double MinPeriods = 2.0;
    /// How far the fundamental must stand above the residual.
    static constexpr double MinSinadDb = 20.0;
    /// The window's coefficients, a0 - a1 cos + a2 cos 2x - ...
    static constexpr int WindowTerms = 7;
    static constexpr double WindowCoefficients[WindowTerms] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                                              0.06592544638803, 0.01081174209837, 0.00077658482522,
                                                              0.00001388721735};

    DistortionAnalyzer();
    ~DistortionAnalyzer();
    DistortionAnalyzer(const DistortionAnalyzer&) = delete;
    DistortionAnalyzer& operator=(const DistortionAnalyzer&) = delete;

    /// The figures of the Size samples at \a samples (raw units, oldest
    /// first), the residual and the noise weighted by \a weighting.
    DistortionFigures analyse(const float* samples, NoiseWeighting weighting);

    /// The frequency at the centre of \a bin.
    static double binFrequency(int bin) { return static_cast<double>(bin) * AnalysisFrameRate / Size; }

    /// The window's value at sample \a n.
    double window(int n) const { return m_window[static_cast<std::size_t>(n)]; }

private:
    // The windowed transform, in \a bin, of the sine \a cosine cos(omega t)
    // + \a sine sin(omega t) of \a cycles periods in the record (t from the
    // record's middle): real and imaginary parts.
    void sineTransform(double cycles, double cosine, double sine, int bin, double& re, double& im) const;

    std::vector<double> m_window;
    double m_windowPower = 0.0; // the sum of the window's squares
    std::vector<double> m_weights;  // the A curve's gain on power at each bin
    std::vector<double> m_power;    // the residual's mean square in each bin
    double* m_input = nullptr;
    double* m_output = nullptr; // Bins complex values, real and imaginary parts interleaved
    fftw_plan_s* m_plan = nullptr;
};
