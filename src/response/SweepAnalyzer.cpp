// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/SweepAnalyzer.h"

#include "common/NumberText.h"
#include "response/MinimumPhase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// The inverse filter's floor, relative to the sweep's strongest bin: well
// below the weakest bin of the band (an exponential sweep loses 3 dB an
// octave), well above the bins outside it.
constexpr double Regularisation = 1e-5;

// A response whose impulse stands less than this far above the mean
// square of the rest is noise.
constexpr double LeastProminenceDb = 20.0;

// Samples this small are silence (the last bits of a converter's noise).
constexpr int SilentPeak = 2;

// The fraction of the delay is refined until a step is this small.
constexpr double DelayTolerance = 1e-4;
constexpr int MostRefinements = 4;

// Rotates values[k] by e^(j·step·k), k from 0 to count - 1, exactly at
// every 256th bin and by recurrence in between.
template <typename Write>
void forEachPhasor(std::size_t count, double step, Write write)
{
    // The recurrence saves a sine and cosine per bin, but its rounding error grows with each
    // multiplication. Starting afresh every 256 bins keeps that error small however long the
    // spectrum is.
    for (std::size_t start = 0; start < count; start += 256) {
        std::complex<double> phasor = std::polar(1.0, step * static_cast<double>(start));
        const std::complex<double> rotation = std::polar(1.0, step);
        const std::size_t end = std::min(count, start + 256);
        for (std::size_t k = start; k < end; ++k) {
            write(k, phasor);
            phasor *= rotation;
        }
    }
}

} // namespace

// The buffers are sized from the bins of m_long and m_short, so both transforms must stay declared
// before them in the class. The steps in the body depend on order too: the window has to be filled
// before windowedSpectrum() is called at the end.
SweepAnalyzer::SweepAnalyzer(const ResponseSettings& settings, const std::vector<std::int16_t>& sent,
                             std::size_t recordingFrames)
    : m_settings(settings)
    , m_recordingFrames(recordingFrames)
    , m_sweepFrames(sent.size())
    , m_long(RealFft::PowerOfTwo(std::max({recordingFrames, sent.size(), WindowFrames})))
    , m_short(WindowFrames)
    , m_inverse(m_long.bins())
    , m_sentReference(m_short.bins())
    , m_window(FramesBefore + FramesAfter)
    , m_windowed(m_short.bins())
    , m_reference(m_short.bins())
    , m_ratio(m_short.bins())
    , m_logMagnitude(m_short.bins())
    , m_phase(m_short.bins())
{
    for (auto& full : m_full)
        full.resize(m_long.bins());

    // Half a Hann window up over the first half of the frames before the
    // delay, and down over the last quarter of those after it.
    const std::size_t rise = FramesBefore / 2;
    // With 1024 frames before the delay and 31744 after it, the rise takes 512 values and the fall
    // 7936. The weight is 1 in between, from index 512 to 24831.
    const std::size_t fall = FramesAfter / 4;
    for (std::size_t i = 0; i < m_window.size(); ++i) {
        // The half-sample offsets make both slopes sample the cosine midway between steps, so no
        // weight in them is exactly 0 or 1.
        double weight = 1.0;
        if (i < rise)
            weight = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) / rise);
        else if (i >= m_window.size() - fall)
            weight = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(m_window.size() - i) - 0.5) / fall);
        m_window[i] = weight;
    }

    // A bin is 44100 / 65536, about 0.673 Hz, wide. A band of 20 to 20000 Hz therefore runs from
    // bin 29 to bin 29722, just enclosing it. The lower limit of 1 keeps the constant component
    // out.
    const double shortBinHz = static_cast<double>(ResponseFrameRate) / WindowFrames;
    m_firstBin = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(settings.startHz / shortBinHz)));
    m_lastBin = std::min(m_short.bins() - 1, static_cast<std::size_t>(std::ceil(settings.endHz / shortBinHz)));

    // The inverse filter conj(X) / (|X|^2 + e).
    double* values = m_long.values();
    std::fill(values, values + m_long.size(), 0.0);
    std::copy(sent.begin(), sent.end(), values);
    m_long.forward();
    const std::complex<double>* sweep = m_long.spectrum();
    const double longBinHz = static_cast<double>(ResponseFrameRate) / static_cast<double>(m_long.size());
    // Only bins inside the band count, so the floor is set by the part of the spectrum the sweep
    // is meant to fill.
    double strongest = 0.0;
    for (std::size_t k = 0; k < m_long.bins(); ++k) {
        const double hz = longBinHz * static_cast<double>(k);
        if (hz >= settings.startHz && hz <= settings.endHz)
            strongest = std::max(strongest, std::norm(sweep[k]));
    }
    // Ten octaves cost about 30 dB, so the weakest bin has some 0.001 of the strongest power and
    // still comes out at 0.001 / 0.00101, or 0.99. A bin with 1e-7 of that power comes out at
    // about 0.01 instead of being blown up by the division.
    const double floor = Regularisation * strongest;
    Spectrum& itself = m_full[0];
    for (std::size_t k = 0; k < m_long.bins(); ++k) {
        m_inverse[k] = std::conj(sweep[k]) / (std::norm(sweep[k]) + floor);
        // This is what a perfect connection without delay would give. m_full[0] serves only as
        // scratch space here; the next analysis of CH1 overwrites it.
        itself[k] = sweep[k] * m_inverse[k];
    }
    windowedSpectrum(itself, 0.0, m_sentReference);
}

std::string SweepAnalyzer::channelProblem(const std::int16_t* interleavedStereo, std::size_t frames,
                                          int channel) const
{
    int peak = 0;
    bool clipped = false;
    for (std::size_t n = 0; n < frames; ++n) {
        // Widened to int, so that the absolute value of -32768 fits.
        const int value = interleavedStereo[2 * n + static_cast<std::size_t>(channel)];
        clipped = clipped || value == 32767 || value == -32768;
        peak = std::max(peak, std::abs(value));
    }
    // Clipping is tested before silence, and a single sample at either end of the 16-bit range is
    // enough. With no frames the peak stays 0, which reads as silence.
    if (clipped)
        return channel == 0 ? "The input clipped on CH1: lower the level." : "The input clipped on CH2: lower the level.";
    if (peak <= SilentPeak)
        return channel == 0 ? "No response: the input stayed silent \xE2\x80\x94 check the connection."
                            : "No response on CH2: it stayed silent \xE2\x80\x94 wire the Right output straight to CH2.";
    return {};
}

void SweepAnalyzer::deconvolve(const std::int16_t* interleavedStereo, std::size_t frames, int channel, Spectrum& out)
{
    // The transform's own arrays are reused by every step that needs m_long, so the result goes to
    // the caller's spectrum. Samples keep their 16-bit scale, as the sent sweep did in the
    // constructor, and the scale cancels in the product.
    double* values = m_long.values();
    const std::size_t kept = std::min(frames, m_long.size());
    for (std::size_t n = 0; n < kept; ++n)
        values[n] = interleavedStereo[2 * n + static_cast<std::size_t>(channel)];
    std::fill(values + kept, values + m_long.size(), 0.0);
    m_long.forward();
    const std::complex<double>* spectrum = m_long.spectrum();
    for (std::size_t k = 0; k < m_long.bins(); ++k)
        out[k] = spectrum[k] * m_inverse[k];
}

std::size_t SweepAnalyzer::peakLag(const Spectrum& full, std::size_t frames, double* prominenceDb)
{
    // Working on a copy leaves the channel's spectrum intact for removeDelay(), which reads it
    // again on every pass.
    std::copy(full.begin(), full.end(), m_long.spectrum());
    m_long.inverse();
    const double* response = m_long.values();
    // Later lags than the recording's length are the distortion products
    // of earlier ones, wrapped round.
    const std::size_t lags = std::min(std::max<std::size_t>(frames, 1), m_long.size());
    std::size_t peak = 0;
    // The comparison is strict, so the earliest of equal peaks wins. Magnitudes are compared
    // because an inverting path has a negative peak.
    for (std::size_t n = 1; n < lags; ++n) {
        if (std::abs(response[n]) > std::abs(response[peak]))
            peak = n;
    }
    // The inverse transform is not scaled here, which does not matter for a ratio. The mean runs
    // over the full transform, peak included: a peak square 1000 times the mean gives 30 dB. An
    // all-zero response gives 0 dB and so fails the caller's threshold.
    if (prominenceDb) {
        double sum = 0.0;
        for (std::size_t n = 0; n < m_long.size(); ++n)
            sum += response[n] * response[n];
        const double meanSquare = sum / static_cast<double>(m_long.size());
        const double peakSquare = response[peak] * response[peak];
        *prominenceDb = meanSquare > 0.0 ? 10.0 * std::log10(peakSquare / meanSquare) : 0.0;
    }
    return peak;
}

std::string SweepAnalyzer::lateness(std::size_t lag, std::size_t frames) const
{
    // The sweep must fit whole behind its lag. With a sweep of 88200 frames in a recording of
    // 132300, a lag of 44100 is the last one accepted.
    if (lag + m_sweepFrames <= frames)
        return {};
    return "The sweep came back too late (after " + FormatFixed(static_cast<double>(lag) / ResponseFrameRate, 3)
        + " s): the recording ended before the sweep did.";
}

// No prominence is asked for, so a lag comes back even when the channel holds only noise. The call
// overwrites the channel's stored spectrum.
std::size_t SweepAnalyzer::roughDelay(const std::int16_t* interleavedStereo, std::size_t frames, int channel)
{
    deconvolve(interleavedStereo, frames, channel, m_full[channel]);
    return peakLag(m_full[channel], frames, nullptr);
}

void SweepAnalyzer::windowedSpectrum(const Spectrum& full, double delay, Spectrum& out)
{
    // Moved earlier by the delay, so that the response starts at 0.
    std::complex<double>* shifted = m_long.spectrum();
    const double size = static_cast<double>(m_long.size());
    // Multiplying bin k by e^(j·2π·k·delay/size) shifts the response earlier by the delay, which
    // need not be a whole number of frames.
    forEachPhasor(m_long.bins(), TwoPi * delay / size,
                  [&](std::size_t k, std::complex<double> phasor) { shifted[k] = full[k] * phasor; });
    m_long.inverse();
    const double* response = m_long.values();
    double* windowed = m_short.values();
    std::fill(windowed, windowed + m_short.size(), 0.0);
    // Signed lengths are needed because t starts below zero.
    const long longSize = static_cast<long>(m_long.size());
    const long shortSize = static_cast<long>(m_short.size());
    for (std::size_t i = 0; i < m_window.size(); ++i) {
        // Frames before the delay wrap to the end of both transforms: i = 0 gives t = -1024,
        // stored at 64512, and i = 1024 lands on 0. Indexes 31744 to 64511 stay zero. Dividing by
        // the size makes up for the unscaled inverse transform.
        const long t = static_cast<long>(i) - static_cast<long>(FramesBefore);
        windowed[(t + shortSize) % shortSize] = m_window[i] * response[(t + longSize) % longSize] / size;
    }
    m_short.forward();
    std::copy(m_short.spectrum(), m_short.spectrum() + m_short.bins(), out.begin());
}

double SweepAnalyzer::excessDelay(const Spectrum& ratio, const Spectrum& numerator)
{
    // The logarithm is natural, and the lower limit keeps it finite where the ratio is zero.
    for (std::size_t k = m_firstBin; k <= m_lastBin; ++k)
        m_logMagnitude[k] = std::log(std::max(std::abs(ratio[k]), 1e-12));
    // Outside the band the ratio means little, so the edge values are carried on. A jump there
    // would disturb the minimum phase inside the band, as that depends on the magnitude at all
    // frequencies.
    std::fill(m_logMagnitude.begin(), m_logMagnitude.begin() + static_cast<long>(m_firstBin), m_logMagnitude[m_firstBin]);
    std::fill(m_logMagnitude.begin() + static_cast<long>(m_lastBin) + 1, m_logMagnitude.end(), m_logMagnitude[m_lastBin]);
    MinimumPhase(m_short, m_logMagnitude.data(), m_phase.data());

    // The phase left over, unwrapped, fitted by a + s·ω weighted by the
    // power that came back; the delay is -s.
    double sumW = 0.0, sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;
    double previous = 0.0;
    double unwrapped = 0.0;
    for (std::size_t k = m_firstBin; k <= m_lastBin; ++k) {
        // Turning the ratio back by the minimum phase leaves only the phase that the magnitude
        // does not explain.
        const double excess = std::arg(ratio[k] * std::polar(1.0, -m_phase[k]));
        // Each step is taken the short way round: from 3.1 to -3.1 the difference is -6.2, which
        // the remainder turns into about +0.083.
        if (k == m_firstBin)
            unwrapped = excess;
        else
            unwrapped += std::remainder(excess - previous, TwoPi);
        previous = excess;
        // Bins with little power have a phase made mostly of noise, so they pull little on the
        // line.
        const double w = std::norm(numerator[k]);
        // In radians per frame, so that the slope comes out in frames: a delay of 0.25 frames
        // shows as -π/8 at x = π/2.
        const double x = TwoPi * static_cast<double>(k) / static_cast<double>(m_short.size());
        sumW += w;
        sumX += w * x;
        sumY += w * unwrapped;
        sumXX += w * x * x;
        sumXY += w * x * unwrapped;
    }
    // This is the determinant of the weighted least-squares fit. It is not positive when no power
    // came back, and the negated test catches NaN too; the delay is then left as it was.
    const double spread = sumW * sumXX - sumX * sumX;
    if (!(spread > 0.0))
        return 0.0;
    return -(sumW * sumXY - sumX * sumY) / spread;
}

double SweepAnalyzer::removeDelay(const Spectrum& full, const Spectrum& denominator, double delay, Spectrum& ratio)
{
    for (int step = 0;; ++step) {
        // Every pass starts again from the full response, so the window moves along with the
        // improved delay.
        windowedSpectrum(full, delay, m_windowed);
        // A bin where the denominator is zero gives zero instead of a division by it.
        for (std::size_t k = 0; k < ratio.size(); ++k)
            ratio[k] = std::abs(denominator[k]) > 0.0 ? m_windowed[k] / denominator[k] : std::complex<double>();
        const double rest = excessDelay(ratio, m_windowed);
        delay += rest;
        // From lag 1000, a first rest of 0.3 moves the delay to 1000.3, and a next rest of 0.00002
        // ends the loop. The limit on passes ends it when the rest does not settle. The ratio was
        // made before the last rest was added, hence the final rotation.
        if (std::abs(rest) < DelayTolerance || step + 1 == MostRefinements) {
            // What is left is taken out of the phase directly.
            const double size = static_cast<double>(m_short.size());
            forEachPhasor(ratio.size(), TwoPi * rest / size,
                          [&](std::size_t k, std::complex<double> phasor) { ratio[k] *= phasor; });
            return delay;
        }
    }
}

ResponseAnalysis SweepAnalyzer::analyse(const std::int16_t* interleavedStereo, std::size_t frames)
{
    ResponseAnalysis result;
    // Frames beyond the length the analyzer was built for are ignored.
    frames = std::min(frames, m_recordingFrames);
    const bool againstCh2 = m_settings.reference == ResponseReference::Ch2;
    // CH2 is checked only when it is the reference; otherwise whatever it holds cannot fail the
    // measurement.
    for (int channel = 0; channel < (againstCh2 ? 2 : 1); ++channel) {
        result.problem = channelProblem(interleavedStereo, frames, channel);
        if (!result.problem.empty())
            return result;
    }
    const char* const noTrace = "No response: nothing in the input follows the sweep \xE2\x80\x94 check the connection.";
    double prominence = 0.0;
    double delay = 0.0;
    if (againstCh2) {
        // CH2 goes first because its response becomes the denominator for CH1.
        deconvolve(interleavedStereo, frames, 1, m_full[1]);
        const std::size_t lag = peakLag(m_full[1], frames, &prominence);
        if (prominence < LeastProminenceDb) {
            result.problem = "No response on CH2: nothing there follows the sweep \xE2\x80\x94 wire the Right output "
                             "straight to CH2.";
            return result;
        }
        result.problem = lateness(lag, frames);
        if (!result.problem.empty())
            return result;
        // Only the delay is wanted here; the ratio is overwritten when CH1 is treated below.
        const double ch2Delay = removeDelay(m_full[1], m_sentReference, static_cast<double>(lag), m_ratio);
        // Windowed once more at the final delay, since the last pass inside removeDelay() used the
        // delay before its last correction.
        windowedSpectrum(m_full[1], ch2Delay, m_reference);
        deconvolve(interleavedStereo, frames, 0, m_full[0]);
        const std::size_t ch1Lag = peakLag(m_full[0], frames, &prominence);
        if (prominence < LeastProminenceDb) {
            result.problem = noTrace;
            return result;
        }
        result.problem = lateness(ch1Lag, frames);
        if (!result.problem.empty())
            return result;
        // Each channel had its own delay removed, so the difference is how far CH1 trails CH2:
        // 1010.5 less 1000.25 gives 10.25 frames. It is negative when CH1 comes first.
        delay = removeDelay(m_full[0], m_reference, static_cast<double>(ch1Lag), m_ratio) - ch2Delay;
    } else {
        deconvolve(interleavedStereo, frames, 0, m_full[0]);
        const std::size_t lag = peakLag(m_full[0], frames, &prominence);
        if (prominence < LeastProminenceDb) {
            result.problem = noTrace;
            return result;
        }
        result.problem = lateness(lag, frames);
        if (!result.problem.empty())
            return result;
        delay = removeDelay(m_full[0], m_sentReference, static_cast<double>(lag), m_ratio);
    }

    // Filled only after every check has passed, so a result with a problem carries an empty
    // spectrum.
    ResponseSpectrum& spectrum = result.spectrum;
    spectrum.binHz = static_cast<double>(ResponseFrameRate) / static_cast<double>(m_short.size());
    spectrum.firstBin = m_firstBin;
    spectrum.delayFrames = delay;
    spectrum.startHz = m_settings.startHz;
    spectrum.endHz = m_settings.endHz;
    // Both end bins are included: 29 to 29722 makes 29694 values.
    const std::size_t count = m_lastBin - m_firstBin + 1;
    spectrum.gainDb.resize(count);
    spectrum.phaseDeg.resize(count);
    double previous = 0.0;
    double unwrapped = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::complex<double> value = m_ratio[m_firstBin + i];
        // The lower limit turns a zero bin into -300 dB instead of minus infinity.
        spectrum.gainDb[i] = 20.0 * std::log10(std::max(std::abs(value), 1e-15));
        const double phase = std::arg(value);
        unwrapped = i == 0 ? phase : unwrapped + std::remainder(phase - previous, TwoPi);
        previous = phase;
        spectrum.phaseDeg[i] = unwrapped * 180.0 / std::numbers::pi;
    }
    return result;
}
