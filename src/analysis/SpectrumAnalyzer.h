// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum of both channels from the newest frames of the history.

#include "analysis/AnalysisConstants.h"
#include "analysis/LevelScale.h"
#include "analysis/SpectrumPeak.h"

#include <algorithm>
#include <vector>

class SampleHistory;
struct fftw_plan_s;

/// How many buffers the spectrum's power is averaged over.
enum class SpectrumAveraging { Off = 1, Four = 4, Sixteen = 16 };

/// Hann-windowed FFT of each channel's newest AnalysisHistoryFrames frames,
/// through FFTW, with the power of each bin averaged exponentially over
/// buffers. There is no spectrum until the history holds that many frames
/// (the second buffer after a start or a clear).
///
/// Bin powers are kept in raw units and corrected for the window's gain, so
/// that a sine centred on a bin reads its mean square there (a DC level its
/// square); the levels in dBV or dBFS are formed when asked, so a change of
/// CalFactor applies at once. Averaging: the first buffer after a reset is
/// taken as it is, the k-th is weighed 1/k until k reaches the averaging
/// count N, after that each buffer is weighed 1/N (so an average starts
/// without a bias towards zero and then forgets the past by (N-1)/N per
/// buffer).
///
/// The FFTW plan is made once at construction (FFTW's planner is not
/// thread-safe: construct analyzers on one thread); update() allocates
/// nothing.
class SpectrumAnalyzer
{
public:
    /// FFT length.
    static constexpr int Size = AnalysisHistoryFrames;
    /// Bins from DC (0) to the Nyquist frequency (Size / 2), inclusive.
    static constexpr int Bins = Size / 2 + 1;
    /// The lowest bin a tone may lie in to have a peak (10.8 Hz): its
    /// neighbours on either side take part in the interpolation, and below
    /// it the tone's image at the negative frequency would bend it.
    static constexpr int FirstPeakBin = 2;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    /// Transforms CH1 and CH2 of \a history and adds them to the averages;
    /// does nothing while the history is not yet full.
    void update(const SampleHistory& history);

    /// Sets the averaging; a change starts the averages afresh.
    void setAveraging(SpectrumAveraging averaging);
    SpectrumAveraging averaging() const { return m_averaging; }

    /// Starts the averages afresh: the next update is taken as it is.
    void reset();

    /// Buffers that went into the averages since the last reset.
    int buffersAveraged() const { return m_buffers; }

    /// The weight of the \a buffers-th buffer since a reset (counted from
    /// 1) in an average of \a averaging: 1 / min(buffers, N).
    static double averagingWeight(int buffers, SpectrumAveraging averaging)
    {
        return 1.0 / std::min(std::max(buffers, 1), static_cast<int>(averaging));
    }

    /// The frequency at the centre of \a bin.
    static double binFrequency(int bin) { return static_cast<double>(bin) * AnalysisFrameRate / Size; }

    /// The averaged mean square of \a channel (0 for CH1, 1 for CH2) in
    /// \a bin, in raw units squared.
    double power(int channel, int bin) const { return m_power[channel][bin]; }

    /// The level of \a bin in decibels, at least AnalysisFloorDb.
    double levelDb(int channel, int bin, LevelScale scale, double calFactor) const;

    /// Writes the levels of all Bins bins of \a channel to \a out.
    void levels(int channel, LevelScale scale, double calFactor, double* out) const;

    /// The strongest peak of \a channel, its frequency and level
    /// interpolated with the Hann window's exact three-bin relation, which
    /// also undoes the scalloping between bins. The peak is the strongest bin
    /// from FirstPeakBin up when that bin stands above the two bins on either
    /// side of it (a tone's main lobe spans two bins each way) and above the
    /// floor of AnalysisFloorDb dBFS; otherwise, as for silence, a flat DC
    /// level or a tone below FirstPeakBin, the peak is not available.
    SpectrumPeak peak(int channel, LevelScale scale, double calFactor) const;

    /// Mean square in raw units to decibels in \a scale, at least AnalysisFloorDb.
    static double toDb(double power, LevelScale scale, double calFactor);

private:
    void transform(const float* samples, std::vector<double>& average, double weight);

    double* m_input = nullptr;
    double* m_output = nullptr; // Bins complex values, real and imaginary parts interleaved
    fftw_plan_s* m_plan = nullptr;
    std::vector<double> m_window;
    std::vector<double> m_binScale;
    std::vector<double> m_power[2];
    SpectrumAveraging m_averaging = SpectrumAveraging::Off;
    int m_buffers = 0;
};
