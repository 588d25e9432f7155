// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The analysis of a recorded sweep: the impulse response by deconvolution,
// the delay, and the response's gain and phase.

#include "response/RealFft.h"
#include "response/ResponseSettings.h"
#include "response/ResponseSpectrum.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// What one analysis gives: the response, or why there is none.
struct ResponseAnalysis {
    std::string problem; ///< a sentence for the user; empty when the spectrum holds the response
    ResponseSpectrum spectrum;
};

/// Analyses recordings of one sweep. The recording is divided by the sent
/// sweep in the frequency domain (a regularised inverse filter) to give the
/// impulse response. Its peak gives the delay to a whole frame; the
/// fraction comes from the cross-spectrum of the response and the
/// minimum-phase response of the same magnitude, whose phase is the delay
/// alone: its slope, fitted over the band, moves the response (in the
/// frequency domain, so a fractional delay is removed exactly) until no
/// delay is left. A system that is not minimum-phase keeps its excess phase
/// in the delay. The impulse response is then windowed from 1024 frames
/// before the delay to 0.72 s after it, which leaves out the distortion
/// products (the exponential sweep puts them before the response) and most
/// of the noise, and divided by the sent sweep's own impulse response under
/// the same window, so that the windowing and the inverse filter's band
/// edges cancel. With reference CH2 the response of CH1 is divided by that
/// of CH2 instead, which takes the card's path out.
///
/// Everything is planned and allocated at construction (FFTW plans, on the
/// window thread); an analysis allocates only its result.
class SweepAnalyzer
{
public:
    /// Frames of the windowed impulse response's transform.
    static constexpr std::size_t WindowFrames = 65536;
    /// Frames of the impulse response kept before the delay and after it.
    static constexpr std::size_t FramesBefore = 1024;
    static constexpr std::size_t FramesAfter = WindowFrames / 2 - FramesBefore;

    /// An analyzer for recordings of \a recordingFrames frames of the sweep
    /// \a sent (the samples as played) made with \a settings.
    SweepAnalyzer(const ResponseSettings& settings, const std::vector<std::int16_t>& sent,
                  std::size_t recordingFrames);

    std::size_t recordingFrames() const { return m_recordingFrames; }

    /// The lag in frames (0 to \a frames) where the response to the sweep in
    /// \a channel (0: CH1, 1: CH2) of \a interleavedStereo (\a frames
    /// frames recorded so far, the rest taken as silence) is strongest.
    std::size_t roughDelay(const std::int16_t* interleavedStereo, std::size_t frames, int channel);

    /// The response in \a interleavedStereo (\a frames frames, at most
    /// recordingFrames()), or why there is none: the input clipped, stayed
    /// silent, holds no trace of the sweep, or ends before the sweep came
    /// back whole.
    ResponseAnalysis analyse(const std::int16_t* interleavedStereo, std::size_t frames);

private:
    using Spectrum = std::vector<std::complex<double>>;

    std::string channelProblem(const std::int16_t* interleavedStereo, std::size_t frames, int channel) const;
    void deconvolve(const std::int16_t* interleavedStereo, std::size_t frames, int channel, Spectrum& out);
    std::size_t peakLag(const Spectrum& full, std::size_t frames, double* prominenceDb);
    std::string lateness(std::size_t lag, std::size_t frames) const;
    void windowedSpectrum(const Spectrum& full, double delay, Spectrum& out);
    double excessDelay(const Spectrum& ratio, const Spectrum& numerator);
    double removeDelay(const Spectrum& full, const Spectrum& denominator, double delay, Spectrum& ratio);

    ResponseSettings m_settings;
    std::size_t m_recordingFrames;
    std::size_t m_sweepFrames;
    RealFft m_long;  // the whole recording
    RealFft m_short; // the windowed impulse response
    Spectrum m_inverse;   // the sweep's regularised inverse filter
    Spectrum m_sentReference; // the sweep deconvolved by itself, windowed at delay 0
    std::vector<double> m_window;   // FramesBefore + FramesAfter values
    std::size_t m_firstBin = 0;     // the band in the short transform's bins
    std::size_t m_lastBin = 0;
    Spectrum m_full[2];
    Spectrum m_windowed;
    Spectrum m_reference;
    Spectrum m_ratio;
    std::vector<double> m_logMagnitude;
    std::vector<double> m_phase;
};
