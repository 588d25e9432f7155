// SPDX-License-Identifier: GPL-3.0-or-later
// The frequency-response analysis on recordings made in the test: the sent
// sweep through a known delay, gain or filter, quantised to 16 bits. The
// expected gain and phase come from each filter's coefficients (its exact
// H(e^jω)) and the delays from the path the test built, never from the
// analysis.

#include "support/DigitalFilter.h"
#include "response/ExponentialSweep.h"
#include "response/RealFft.h"
#include "response/ResponseCurve.h"
#include "response/ResponseReadouts.h"
#include "response/SweepAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Converts the delays below, which are counted in frames: 13230 frames are 300 ms and 83790 are
// 1.9 s.
constexpr double Rate = 44100.0;
using Signal = std::vector<double>;

/// The frames a measurement records after a sweep of \a sweep frames.
std::size_t recordingFrames(std::size_t sweep)
{
    // Leaves 77175 frames after the sweep's length, so a sweep that comes back later than that
    // loses its end.
    return sweep + static_cast<std::size_t>(1.75 * Rate);
}

/// \a x delayed by \a frames (any fraction) as an ideal band-limited delay:
/// its spectrum on a grid four times longer turned by e^(-jωd).
Signal delayed(const Signal& x, double frames, std::size_t total)
{
    // Turning the spectrum shifts the signal in a circle. The zeros that fill the longer grid keep
    // what leaves the far end from coming round into the frames that are returned.
    RealFft fft(RealFft::PowerOfTwo(4 * total));
    // The signal covers only the front of the buffer, so the rest has to be cleared first.
    std::fill(fft.values(), fft.values() + fft.size(), 0.0);
    std::copy(x.begin(), x.end(), fft.values());
    fft.forward();
    // Forward and inverse transform together multiply by the size, so the 1/size is put into the
    // turning factor. The angle grows in proportion to the bin, which is what makes the same delay
    // at every frequency, also for a fraction such as 123.4.
    for (std::size_t k = 0; k < fft.bins(); ++k)
        fft.spectrum()[k] *= std::polar(1.0 / static_cast<double>(fft.size()),
                                        -2.0 * std::numbers::pi * static_cast<double>(k) * frames
                                            / static_cast<double>(fft.size()));
    fft.inverse();
    return Signal(fft.values(), fft.values() + total);
}

/// \a x through \a filter, sample by sample, then \a frames later.
Signal filtered(const Signal& x, DigitalFilter filter, std::size_t frames, std::size_t total)
{
    Signal y(total, 0.0);
    // The filter is a copy, so its state starts as the caller's and no call disturbs the next.
    // Past the end of x it is fed zeros and rings out; whatever would fall beyond total is
    // dropped, and a delay of total or more gives silence.
    for (std::size_t n = 0; n + frames < total; ++n)
        y[n + frames] = filter.step(n < x.size() ? x[n] : 0.0);
    return y;
}

/// Two channels as a 16-bit recording: rounded, clipped, with Gaussian
/// noise of \a noiseRms.
std::vector<std::int16_t> record(const Signal& ch1, const Signal& ch2, double noiseRms, unsigned seed = 7)
{
    // A fixed seed gives the same noise in each run, so a result near its tolerance does not come
    // and go.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // The frames are interleaved, CH1 at even and CH2 at odd places. CH1 sets the length, so CH2
    // must be at least as long.
    std::vector<std::int16_t> frames(2 * ch1.size());
    for (std::size_t n = 0; n < ch1.size(); ++n) {
        for (int c = 0; c < 2; ++c) {
            const double value = (c == 0 ? ch1[n] : ch2[n]) + noiseRms * noise(random);
            // Clipping comes after rounding: 40000 becomes 32767 and does not wrap to a negative
            // sample. The limits are written as long because clamp needs the same type that lround
            // returns.
            frames[2 * n + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
        }
    }
    return frames;
}

// As doubles the samples keep their fractions through filters and delays; they are rounded only
// once, in record().
Signal sentSignal(const ExponentialSweep& sweep)
{
    return Signal(sweep.samples().begin(), sweep.samples().end());
}

/// The largest differences between a measured spectrum and \a expected:
/// gain from 20 Hz to 15 kHz, phase (modulo 360°) from 20 Hz to 10 kHz.
struct Deviation {
    // Each pair holds the largest difference and where it lies; all stay 0 when the spectrum
    // matches exactly.
    double gainDb = 0.0;
    double gainAtHz = 0.0;
    double phaseDeg = 0.0;
    double phaseAtHz = 0.0;
};

// Expected gives the path's complex gain without its delay, so the measured phase must have the
// delay taken out already; the tests check delayFrames apart from it. Above 10 kHz only the gain
// is compared, since a small error in the delay turns the phase more the higher the frequency.
Deviation deviation(const ResponseSpectrum& spectrum, const std::function<std::complex<double>(double)>& expected,
                    double lowHz = 20.0)
{
    Deviation worst;
    for (std::size_t i = 0; i < spectrum.gainDb.size(); ++i) {
        const double hz = spectrum.frequency(i);
        if (hz < lowHz || hz > 15000.0)
            continue;
        const std::complex<double> h = expected(hz);
        const double gain = std::abs(spectrum.gainDb[i] - 20.0 * std::log10(std::abs(h)));
        if (gain > worst.gainDb) {
            worst.gainDb = gain;
            worst.gainAtHz = hz;
        }
        if (hz > 10000.0)
            continue;
        // The remainder brings the difference into -180° to 180°, so 179° against -179° counts as
        // 2° and not as 358°.
        const double phase = std::abs(std::remainder(spectrum.phaseDeg[i] - std::arg(h) * 180.0 / std::numbers::pi, 360.0));
        if (phase > worst.phaseDeg) {
            worst.phaseDeg = phase;
            worst.phaseAtHz = hz;
        }
    }
    return worst;
}

// Lets the expectations print where and by how much a response was off.
std::ostream& operator<<(std::ostream& out, const Deviation& d)
{
    return out << "gain off by " << d.gainDb << " dB at " << d.gainAtHz << " Hz, phase off by " << d.phaseDeg
               << " deg at " << d.phaseAtHz << " Hz";
}

} // namespace

// Each case builds a recording from the sent sweep, analyses it and compares gain, phase and delay
// with what the path was built from. Cases against CH2 put a path before both channels that must
// cancel out.
TEST(ResponseAnalysis, KnownPathsGiveTheirExactResponseAndDelay)
{
    const DigitalFilter lowPass = DigitalFilter::onePoleLowPass(1000.0);
    const DigitalFilter peak = DigitalFilter::peak(1000.0, 4.0, 12.0);
    // A sound card's own path: a coupling capacitor and a gentle roll-off.
    const DigitalFilter card = DigitalFilter::dcBlocker(5.0);
    // About 0.501, so the sweep comes back at half its height.
    const double minus6dB = std::pow(10.0, -6.0 / 20.0);
    using Make = std::function<std::pair<Signal, Signal>(const Signal& x, std::size_t total)>;
    const struct Case {
        const char* name;
        ResponseReference reference;
        // The peak filter's case is sent at -20 dBFS because its 12 dB on top of -10 dBFS would
        // pass full scale and clip.
        double levelDbfs;
        // Returns CH1 and CH2, both total frames long; CH2 is silent where the sent sweep is the
        // reference.
        Make make;
        std::function<std::complex<double>(double)> expected;
        // Counted from the reference: with CH1 3010 and CH2 3000 frames late it is 10, and with
        // both 13230 late it is 0.
        double delayFrames;
        double gainToleranceDb;
        double phaseToleranceDeg;
    } cases[] = {
        {"a delay of 123.4 frames", ResponseReference::Sent, -10.0,
         [](const Signal& x, std::size_t total) { return std::pair{delayed(x, 123.4, total), Signal(total)}; },
         [](double) { return std::complex<double>(1.0); }, 123.4, 0.05, 1.0},
        {"a gain of -6 dB", ResponseReference::Sent, -10.0,
         [&](const Signal& x, std::size_t total) {
             return std::pair{filtered(x, DigitalFilter::gain(minus6dB), 200, total), Signal(total)};
         },
         [&](double) { return std::complex<double>(minus6dB); }, 200.0, 0.05, 1.0},
        {"a resonant peak of +12 dB at 1 kHz", ResponseReference::Sent, -20.0,
         [&](const Signal& x, std::size_t total) { return std::pair{filtered(x, peak, 500, total), Signal(total)}; },
         [&](double hz) { return peak.response(hz); }, 500.0, 0.1, 2.0},
        {"the one-pole low-pass at 1 kHz, 3000 frames late", ResponseReference::Sent, -10.0,
         [&](const Signal& x, std::size_t total) { return std::pair{filtered(x, lowPass, 3000, total), Signal(total)}; },
         [&](double hz) { return lowPass.response(hz); }, 3000.0, 0.1, 2.0},
        {"a straight loopback 300 ms late", ResponseReference::Sent, -10.0,
         [](const Signal& x, std::size_t total) {
             return std::pair{filtered(x, DigitalFilter::identity(), 13230, total), Signal(total)};
         },
         [](double) { return std::complex<double>(1.0); }, 13230.0, 0.05, 1.0},
        {"a straight loopback against CH2, through the card", ResponseReference::Ch2, -10.0,
         [&](const Signal& x, std::size_t total) {
             return std::pair{filtered(x, card, 13230, total), filtered(x, card, 13230, total)};
         },
         [](double) { return std::complex<double>(1.0); }, 0.0, 0.05, 1.0},
        {"the low-pass against CH2, through the card", ResponseReference::Ch2, -10.0,
         [&](const Signal& x, std::size_t total) {
             // The low-pass acts on CH1 alone and the card on both, so the card's response has to
             // drop out and the low-pass be left. The first filtering adds no delay; the 13230
             // frames come from the second.
             return std::pair{filtered(filtered(x, lowPass, 0, total), card, 13230, total), filtered(x, card, 13230, total)};
         },
         [&](double hz) { return lowPass.response(hz); }, 0.0, 0.1, 2.0},
        {"the low-pass against CH2, 10 frames later than CH2", ResponseReference::Ch2, -10.0,
         [&](const Signal& x, std::size_t total) {
             return std::pair{filtered(x, lowPass, 3010, total), filtered(x, DigitalFilter::identity(), 3000, total)};
         },
         [&](double hz) { return lowPass.response(hz); }, 10.0, 0.1, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseSettings settings;
        settings.reference = c.reference;
        settings.levelDbfs = c.levelDbfs;
        // The sweep depends on the level, which differs between cases, so sweep and analyzer are
        // made anew each time.
        const ExponentialSweep sweep(settings);
        const std::size_t total = recordingFrames(sweep.frames());
        SweepAnalyzer analyzer(settings, sweep.samples(), total);
        const auto [ch1, ch2] = c.make(sentSignal(sweep), total);
        // A little noise: half a step of the 16-bit samples.
        const std::vector<std::int16_t> recording = record(ch1, ch2, 0.5);
        const ResponseAnalysis result = analyzer.analyse(recording.data(), total);
        // Stops the case here, since the checks below read the first and last point of a spectrum
        // that is empty when there is a problem.
        ASSERT_EQ(result.problem, "");
        const Deviation worst = deviation(result.spectrum, c.expected);
        EXPECT_LE(worst.gainDb, c.gainToleranceDb) << worst;
        EXPECT_LE(worst.phaseDeg, c.phaseToleranceDeg) << worst;
        // 2° at 10 kHz is 0.0245 frames.
        EXPECT_NEAR(result.spectrum.delayFrames, c.delayFrames, 0.02);
        // The spectrum has to reach over the whole range from 20 Hz to 20 kHz, which is wider than
        // the part compared above.
        EXPECT_LE(result.spectrum.frequency(0), 20.0);
        EXPECT_GE(result.spectrum.frequency(result.spectrum.gainDb.size() - 1), 20000.0);
    }
}

// Takes the readouts from the measured curve and not from the raw spectrum, so smoothing and the
// search for the corner are tested along with the analysis.
TEST(ResponseAnalysis, TheLowPassReadsItsCornerWithinOnePercent)
{
    const DigitalFilter lowPass = DigitalFilter::onePoleLowPass(1000.0);
    const ResponseSettings settings;
    const ExponentialSweep sweep(settings);
    const std::size_t total = recordingFrames(sweep.frames());
    SweepAnalyzer analyzer(settings, sweep.samples(), total);
    const std::vector<std::int16_t> recording =
        record(filtered(sentSignal(sweep), lowPass, 4321, total), Signal(total), 0.5);
    const ResponseAnalysis result = analyzer.analyse(recording.data(), total);
    ASSERT_EQ(result.problem, "");
    // The corner must read the same with and without smoothing: on a slope this gentle, averaging
    // over a narrow band may not move it by more than 10 Hz.
    for (ResponseSmoothing smoothing : {ResponseSmoothing::None, ResponseSmoothing::TwentyFourth}) {
        const ResponseReadouts readouts =
            FindResponseReadouts(ResponseCurve(result.spectrum, smoothing, ResponsePlotPointsPerOctave));
        // Highest at the low end, where the low-pass passes all.
        EXPECT_NEAR(readouts.peakGainDb, 0.0, 0.05);
        EXPECT_LT(readouts.peakHz, 25.0);
        // The gain does not fall towards the low end, so there is no lower corner to find and the
        // readout must stay empty.
        EXPECT_FALSE(readouts.lowerHz.has_value());
        // Stops here if there is no value, because the next line dereferences it.
        ASSERT_TRUE(readouts.upperHz.has_value());
        EXPECT_NEAR(*readouts.upperHz, 1000.0, 10.0);
    }
}

TEST(ResponseAnalysis, DistortionOfTheDeviceLeavesItsLinearResponse)
{
    // A third harmonic of 1 % of the full level (the Chebyshev polynomial
    // T3 adds it and leaves the fundamental alone): the exponential sweep
    // puts it before the impulse response, outside the window.
    const ResponseSettings settings;
    const ExponentialSweep sweep(settings);
    const std::size_t total = recordingFrames(sweep.frames());
    SweepAnalyzer analyzer(settings, sweep.samples(), total);
    // The distortion is added to the delayed sweep as sent, so the linear response that should
    // remain is exactly 1.
    Signal y = filtered(sentSignal(sweep), DigitalFilter::identity(), 2000, total);
    const double scale = sweep.amplitude();
    for (double& v : y) {
        // Scaled by the sweep's amplitude, u runs from -1 to 1, the range in which T3 turns cos(x)
        // into cos(3x).
        const double u = v / scale;
        // At u = 1 this adds 1 % of the amplitude, at u = 0.5 it takes 1 % away, since 4 * 0.125 -
        // 1.5 is -1.
        v += 0.01 * scale * (4.0 * u * u * u - 3.0 * u);
    }
    const std::vector<std::int16_t> recording = record(y, Signal(total), 0.5);
    const ResponseAnalysis result = analyzer.analyse(recording.data(), total);
    ASSERT_EQ(result.problem, "");
    // From 30 Hz: in the fade-in the level, and with it what T3 does to
    // the fundamental, changes.
    const Deviation worst = deviation(result.spectrum, [](double) { return std::complex<double>(1.0); }, 30.0);
    // At full level T3 adds nothing to the fundamental. At half level it takes away 2.25 % of it,
    // about 0.2 dB, which is more than this tolerance; hence the start above the fade-in.
    EXPECT_LE(worst.gainDb, 0.1) << worst;
    EXPECT_LE(worst.phaseDeg, 2.0) << worst;
}

// A recording that cannot be analysed must name its cause in problem and leave the spectrum empty,
// so that no curve can be mistaken for a measurement.
TEST(ResponseAnalysis, BadRecordingsGiveAMessageInPlaceOfAResponse)
{
    // Not const, because the loop sets the reference for each case; level and sweep stay the same,
    // so one sweep serves all of them.
    ResponseSettings settings;
    const ExponentialSweep sweep(settings);
    const std::size_t total = recordingFrames(sweep.frames());
    const Signal x = sentSignal(sweep);
    const Signal silence(total, 0.0);
    const Signal back = filtered(x, DigitalFilter::identity(), 3000, total);
    std::mt19937 random(3);
    // Noise of 300 steps is far from silent. Scaled by 0.001 for the second case it has 0.3 steps,
    // so after rounding most samples are 0 and a few are 1 or -1.
    std::normal_distribution<double> gauss(0.0, 300.0);
    Signal noise(total);
    for (double& v : noise)
        v = gauss(random);
    const struct {
        const char* name;
        ResponseReference reference;
        Signal ch1;
        Signal ch2;
        // A part of the expected message, looked for with find, so the rest of the wording may
        // change without breaking the test.
        const char* says;
    } cases[] = {
        {"nothing came back", ResponseReference::Sent, silence, silence, "the input stayed silent"},
        {"the last bit of noise", ResponseReference::Sent, filtered(noise, DigitalFilter::gain(0.001), 0, total),
         silence, "the input stayed silent"},
        {"too loud", ResponseReference::Sent, filtered(x, DigitalFilter::gain(3.5), 3000, total), silence,
         "The input clipped on CH1: lower the level."},
        {"noise and no sweep", ResponseReference::Sent, noise, silence, "nothing in the input follows the sweep"},
        // 1.9 s late: its last 0.15 s are not in the recording.
        {"back too late", ResponseReference::Sent, filtered(x, DigitalFilter::identity(), 83790, total), silence,
         "The sweep came back too late (after 1.900 s)"},
        {"CH2 not wired", ResponseReference::Ch2, back, silence, "No response on CH2"},
        {"CH2 clipped", ResponseReference::Ch2, back, filtered(x, DigitalFilter::gain(3.5), 3000, total),
         "The input clipped on CH2"},
        {"CH1 silent against CH2", ResponseReference::Ch2, silence, back, "the input stayed silent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.reference = c.reference;
        SweepAnalyzer analyzer(settings, sweep.samples(), total);
        // No noise is added here, so silence is a recording of exact zeros and the noise in the
        // cases is the only one.
        const std::vector<std::int16_t> recording = record(c.ch1, c.ch2, 0.0);
        const ResponseAnalysis result = analyzer.analyse(recording.data(), total);
        EXPECT_NE(result.problem.find(c.says), std::string::npos) << result.problem;
        EXPECT_TRUE(result.spectrum.empty());
    }
}

// Feeds the analyzer only the first part of a recording, as it stands while the sound is still
// coming in, and expects the same delay as from the whole.
TEST(ResponseAnalysis, TheRoughDelayFindsTheSweepBeforeItHasAllComeBack)
{
    const ResponseSettings settings;
    const ExponentialSweep sweep(settings);
    const std::size_t total = recordingFrames(sweep.frames());
    SweepAnalyzer analyzer(settings, sweep.samples(), total);
    const std::vector<std::int16_t> recording =
        record(filtered(sentSignal(sweep), DigitalFilter::onePoleLowPass(1000.0), 20000, total), Signal(total), 0.5);
    // The delay is known before the sweep's top end is in; a few frames
    // late, where the low-pass's impulse peaks.
    for (std::size_t frames : {sweep.frames(), sweep.frames() + 10000, total}) {
        // With the sweep 20000 frames late, the first length lacks the last 20000 frames of it,
        // about 0.45 s, and the second the last 10000; only the third holds it all.
        SCOPED_TRACE(frames);
        const std::size_t delay = analyzer.roughDelay(recording.data(), frames, 0);
        // The delay may not come out early, and at most 10 frames late, about 0.23 ms.
        EXPECT_GE(delay, 20000u);
        EXPECT_LE(delay, 20010u);
    }
}
