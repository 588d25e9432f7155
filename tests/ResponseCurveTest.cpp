// SPDX-License-Identifier: GPL-3.0-or-later
// The plain pieces around the frequency-response analysis: the sweep as
// sent, the limits of the settings and the command line's values, the
// curve with its smoothing, its readouts and texts, the CSV table and the
// plot's axes. Expected values come from the definitions (an exponential
// sweep's phase, a band's mean, a filter's analytic magnitude), worked out
// here.

#include "response/ExponentialSweep.h"
#include "response/ResponseAxes.h"
#include "response/ResponseCsv.h"
#include "response/ResponseCurve.h"
#include "response/ResponseOptions.h"
#include "response/ResponseOverlays.h"
#include "response/ResponseReadouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds hand-built settings, spectra and curves to the sweep, settings, curve, readout, CSV, axis,
// colour and overlay code and compares the results with closed formulas or literal texts. The
// tests share no state, so they can run in any order. Synthetic spectra from makeSpectrum go
// through ResponseCurve, directly or by way of PrintResponse, while analyticCurve skips that step
// and hands finished points to FindResponseReadouts. Rate is the frame rate with which the sweep
// test turns seconds into frame counts.
constexpr double Rate = 44100.0;

/// A spectrum with 1 Hz bins from \a firstHz to \a lastHz, shown from
/// \a startHz to \a endHz, its gain and phase given as functions of the
/// bin's frequency.
ResponseSpectrum makeSpectrum(double startHz, double endHz, int firstHz, int lastHz,
                              const std::function<double(double)>& gainDb, const std::function<double(double)>& phaseDeg)
{
    // With 1 Hz bins a bin's number is also its frequency, so entry i of both vectors belongs to
    // firstHz + i. firstHz must not be negative, because the cast to an unsigned type would wrap.
    // The callers give bins a little beyond the shown range, such as 19 to 20001 for 20 to 20000
    // Hz, so that both ends of it have neighbours.
    ResponseSpectrum spectrum;
    spectrum.binHz = 1.0;
    spectrum.firstBin = static_cast<std::size_t>(firstHz);
    spectrum.startHz = startHz;
    spectrum.endHz = endHz;
    // Both ends are included: 19 to 20001 gives 19983 bins.
    for (int hz = firstHz; hz <= lastHz; ++hz) {
        spectrum.gainDb.push_back(gainDb(hz));
        spectrum.phaseDeg.push_back(phaseDeg(hz));
    }
    return spectrum;
}

/// The points of an analytic magnitude on the plot's grid from 20 Hz to 20 kHz.
std::vector<ResponsePoint> analyticCurve(const std::function<double(double)>& gainDb)
{
    std::vector<ResponsePoint> curve;
    // 96 points an octave. 96 · log2(1000) is 956.7, so 956 is the last whole step below 20 kHz
    // and the curve ends near 19.9 kHz.
    for (int i = 0; i <= 956; ++i) {
        const double hz = 20.0 * std::exp2(i / 96.0);
        curve.push_back({hz, gainDb(hz), 0.0});
    }
    return curve;
}

} // namespace

TEST(ExponentialSweep, RisesExponentiallyFromStartToEndAtItsLevelWithoutClicks)
{
    // The last row is at full scale, where a peak of 32768 does not fit a 16-bit sample; the
    // expected peak is therefore capped at 32767.
    const struct {
        double startHz, endHz, seconds, levelDbfs;
    } cases[] = {{20.0, 20000.0, 2.0, -10.0}, {100.0, 1000.0, 1.0, -20.0}, {10.0, 20000.0, 10.0, 0.0}};
    for (const auto& c : cases) {
        ResponseSettings settings;
        settings.startHz = c.startHz;
        settings.endHz = c.endHz;
        settings.seconds = c.seconds;
        settings.levelDbfs = c.levelDbfs;
        SCOPED_TRACE(::testing::Message() << c.startHz << "-" << c.endHz << " Hz, " << c.seconds << " s");
        const ExponentialSweep sweep(settings);
        const std::vector<std::int16_t>& s = sweep.samples();
        ASSERT_EQ(s.size(), static_cast<std::size_t>(std::lround(c.seconds * Rate)));

        // Its peak at the level, relative to a full-scale sine of 32768.
        const double peak = std::min(32767.0, 32768.0 * std::pow(10.0, c.levelDbfs / 20.0));
        // Compares magnitudes, so the result may be the negative peak and keeps its sign until the
        // next line. The comparator takes int, which lets the magnitude of -32768 be formed
        // without overflow.
        const int highest = *std::max_element(s.begin(), s.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
        // Half a percent plus one sample step: at -10 dBFS the peak is about 10362 and may be off
        // by about 53.
        EXPECT_NEAR(std::abs(highest), peak, 0.005 * peak + 1.0);

        // Phase 2π·f1·L·(e^(t/L) − 1) with L = T / ln(f2 / f1): as many
        // sign changes up to t as twice the cycles.
        const double rise = c.seconds / std::log(c.endHz / c.startHz);
        for (double fraction : {0.5, 0.9}) {
            const auto until = static_cast<std::size_t>(fraction * c.seconds * Rate);
            // A sample of exactly 0 has no sign: it counts as no change and leaves the remembered
            // sign alone. So 5, 0, -3 counts one change, 5, 0, 3 counts none, and zeros at the
            // start of the sweep count none.
            int changes = 0;
            int sign = 0;
            for (std::size_t n = 0; n < until; ++n) {
                const int now = (s[n] > 0) - (s[n] < 0);
                changes += now != 0 && sign != 0 && now != sign;
                sign = now != 0 ? now : sign;
            }
            // For 20 to 20000 Hz in 2 s, rise is 2 / ln(1000) = 0.2895 s. Halfway, at 1 s, the
            // exponential has reached √1000 = 31.62, which gives 20 · 0.2895 · 30.62 = 177.3
            // cycles, or about 355 sign changes.
            const double cycles = c.startHz * rise * std::expm1(until / Rate / rise);
            EXPECT_NEAR(changes, 2.0 * cycles, 3.0) << "up to " << fraction;
        }

        // Silence at both ends and a level that only grows from there: a
        // sweep cut off at full level would click.
        EXPECT_EQ(s.front(), 0);
        EXPECT_EQ(s.back(), 0);
        // Twenty frames are about 0.45 ms. The index from the back starts at the last frame for n
        // = 0, so one loop walks inwards from both ends.
        for (std::size_t n = 0; n < 20; ++n) {
            EXPECT_LT(std::abs(s[n]), 0.1 * peak) << "frame " << n;
            EXPECT_LT(std::abs(s[s.size() - 1 - n]), 0.1 * peak) << "frame " << n << " from the end";
        }
    }
}

TEST(ResponseSettings, SaysWhichValueIsWrongAndWhatIsAllowed)
{
    // Ordered comparisons with NaN are false, so a check that only asks for "below the minimum or
    // above the maximum" would accept it. This row requires that it is refused. Its expected text
    // stops before the number, so the way NaN is printed does not matter.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The accepted rows touch both limits of each value: 10 and 20000 Hz, 1 and 10 s, -60 and 0
    // dBFS. The limits are thus part of the range, and an end just 1 Hz above the start is enough.
    // An end equal to the start is refused and charged to the end field, not to the start.
    const struct {
        double startHz, endHz, seconds, levelDbfs;
        ResponseField field;
        const char* says;
    } cases[] = {
        {20, 20000, 2, -10, ResponseField::None, ""},
        {10, 20000, 1, -60, ResponseField::None, ""},
        {19999, 20000, 10, 0, ResponseField::None, ""},
        {5, 20000, 2, -10, ResponseField::Start, "The start frequency of 5 Hz is out of range: use 10 to 20000 Hz."},
        {nan, 20000, 2, -10, ResponseField::Start, "The start frequency of"},
        {20, 22050, 2, -10, ResponseField::End, "The end frequency of 22050 Hz is out of range: use 10 to 20000 Hz."},
        {1000, 1000, 2, -10, ResponseField::End,
         "The end frequency (1000 Hz) must be above the start frequency (1000 Hz)."},
        {2000, 100.5, 2, -10, ResponseField::End,
         "The end frequency (100.5 Hz) must be above the start frequency (2000 Hz)."},
        {20, 20000, 0.5, -10, ResponseField::Seconds, "The sweep length of 0.5 s is out of range: use 1 to 10 s."},
        {20, 20000, 10.25, -10, ResponseField::Seconds, "The sweep length of 10.25 s is out of range"},
        {20, 20000, 2, 0.5, ResponseField::Level, "The level of 0.5 dBFS is out of range: use -60 to 0 dBFS."},
        {20, 20000, 2, -61, ResponseField::Level, "The level of -61 dBFS is out of range"},
    };
    for (const auto& c : cases) {
        ResponseSettings settings;
        settings.startHz = c.startHz;
        settings.endHz = c.endHz;
        settings.seconds = c.seconds;
        settings.levelDbfs = c.levelDbfs;
        // Begins at something other than None, so the accepted rows pass only if the function
        // itself writes None.
        ResponseField field = ResponseField::Level;
        const std::string problem = ResponseSettingsProblem(settings, &field);
        // Only the beginning of the message is compared, which lets a row leave out the rest. An
        // empty expectation would match whatever message came, so the next line also requires that
        // both are empty or neither is.
        EXPECT_EQ(problem.substr(0, std::string(c.says).size()), c.says);
        EXPECT_EQ(problem.empty(), std::string(c.says).empty()) << problem;
        EXPECT_EQ(field, c.field) << c.says;
    }
}

TEST(ResponseOptions, ReadsTheCommandLinesValuesOrSaysWhichIsWrong)
{
    using V = ResponseOptionValues;
    ResponseSettings all;
    all.startHz = 100.0;
    all.endHz = 10000.0;
    all.seconds = 5.0;
    all.levelDbfs = -20.5;
    all.reference = ResponseReference::Ch2;
    // Differs from the defaults in the start frequency alone. Its row also passes "sent", so that
    // word must give the default reference.
    ResponseSettings scientific;
    scientific.startHz = 100.0;
    // The values stand in the order from, to, seconds, level, reference, input, output. An option
    // that was not given is nullopt and leaves the default; one given as an empty text is refused.
    // The reference is read without regard to case, as "CH2" in the second row shows, and a
    // problem with the settings is prefixed with the option to blame.
    const struct {
        const char* name;
        V values;
        ResponseSettings settings;
        const char* input;
        const char* output;
        const char* says;
    } cases[] = {
        {"nothing given", V{}, ResponseSettings(), "", "", ""},
        {"all given", V{"100", "10000", "5", "-20.5", "CH2", "USB", "Speakers"}, all, "USB", "Speakers", ""},
        {"an exponent", V{"1e2", {}, {}, {}, "sent", {}, {}}, scientific, "", "", ""},
        {"a word", V{"abc", {}, {}, {}, {}, {}, {}}, {}, "", "", "--from needs a number, not \"abc\"."},
        {"a decimal comma", V{{}, {}, {}, "-10,5", {}, {}, {}}, {}, "", "", "--level needs a number, not \"-10,5\"."},
        {"too low an end", V{{}, "5", {}, {}, {}, {}, {}}, {}, "", "", "--to: The end frequency of 5 Hz is out of range"},
        {"backwards", V{"2000", "1000", {}, {}, {}, {}, {}}, {}, "", "",
         "--to: The end frequency (1000 Hz) must be above the start frequency (2000 Hz)."},
        {"too short", V{{}, {}, "0", {}, {}, {}, {}}, {}, "", "", "--seconds: The sweep length of 0 s is out of range"},
        {"too loud", V{{}, {}, {}, "3", {}, {}, {}}, {}, "", "", "--level: The level of 3 dBFS is out of range"},
        {"too low a start", V{"1", {}, {}, {}, {}, {}, {}}, {}, "", "", "--from: The start frequency of 1 Hz"},
        {"another reference", V{{}, {}, {}, {}, "both", {}, {}}, {}, "", "",
         "--reference is \"sent\" or \"ch2\", not \"both\"."},
        {"an empty input", V{{}, {}, {}, {}, {}, "", {}}, {}, "", "", "--input needs a part of a device name."},
        {"an empty output", V{{}, {}, {}, {}, {}, {}, ""}, {}, "", "", "--output needs a part of a device name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResponseOptions options = ParseResponseOptions(c.values);
        EXPECT_EQ(options.problem.substr(0, std::string(c.says).size()), c.says);
        EXPECT_EQ(options.problem.empty(), std::string(c.says).empty()) << options.problem;
        // After a refusal the remaining members are not examined, so the settings and names in
        // those rows are only fillers.
        if (!options.problem.empty())
            continue;
        EXPECT_TRUE(options.settings == c.settings);
        EXPECT_EQ(options.input, c.input);
        EXPECT_EQ(options.output, c.output);
    }
}

TEST(ResponseCurve, PointsLieAtEqualStepsOfAnOctaveFromStartToEnd)
{
    // A constant gain and phase must survive averaging unchanged. This fails if the weights in a
    // band do not add up to one, also at the two ends, where part of the band falls outside the
    // shown range.
    const ResponseSpectrum flat = makeSpectrum(20.0, 20000.0, 19, 20001, [](double) { return -6.0; },
                                               [](double) { return 30.0; });
    for (ResponseSmoothing smoothing : {ResponseSmoothing::None, ResponseSmoothing::Third, ResponseSmoothing::Sixth,
                                        ResponseSmoothing::Twelfth, ResponseSmoothing::TwentyFourth}) {
        SCOPED_TRACE(static_cast<int>(smoothing));
        const std::vector<ResponsePoint> curve = ResponseCurve(flat, smoothing, 24);
        // 24 · log2(1000) = 239.2: the points 0 to 239.
        ASSERT_EQ(curve.size(), 240u);
        EXPECT_DOUBLE_EQ(curve.front().hz, 20.0);
        for (std::size_t i = 0; i < curve.size(); ++i) {
            EXPECT_NEAR(curve[i].hz, 20.0 * std::pow(2.0, i / 24.0), 1e-9 * curve[i].hz);
            EXPECT_NEAR(curve[i].gainDb, -6.0, 1e-9);
            EXPECT_NEAR(curve[i].phaseDeg, 30.0, 1e-9);
        }
    }
    // A spectrum without bins gives no points at all, rather than one at its start frequency.
    EXPECT_TRUE(ResponseCurve(ResponseSpectrum(), ResponseSmoothing::None, 24).empty());
}

TEST(ResponseCurve, SmoothingAveragesPowerAndPhaseOverTheBand)
{
    // 0 dB below 1 kHz and -20 dB from there, the phase rising 0.1° a hertz.
    // Between the bins at 999 and 1000 Hz the power falls linearly, which
    // averages as a sharp step at 999.5 Hz.
    const ResponseSpectrum step = makeSpectrum(
        100.0, 10000.0, 90, 11000, [](double hz) { return hz < 1000.0 ? 0.0 : -20.0; },
        [](double hz) { return 0.1 * hz; });
    const struct {
        ResponseSmoothing smoothing;
        int fraction;
    } cases[] = {{ResponseSmoothing::Third, 3}, {ResponseSmoothing::Sixth, 6}, {ResponseSmoothing::Twelfth, 12},
                 {ResponseSmoothing::TwentyFourth, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        const std::vector<ResponsePoint> curve = ResponseCurve(step, c.smoothing, 24);
        // The step at 999.5 Hz lies inside even the narrowest band here, 1/24 octave, which
        // reaches from about 993 to 1023 Hz. The expected power below therefore always has a part
        // from each side.
        const ResponsePoint& at1k = curve.at(80); // 100 Hz · 2^(80/24) = 1007.9 Hz
        // The band reaches half its width to each side on the logarithmic scale. A third of an
        // octave goes from 898.0 to 1131.4 Hz: 101.5 Hz at power 1 and 131.9 Hz at 0.01 average to
        // 0.441, or -3.56 dB. Averaging the decibels instead would give about -11.3 dB.
        const double low = at1k.hz * std::pow(2.0, -0.5 / c.fraction);
        const double high = at1k.hz * std::pow(2.0, 0.5 / c.fraction);
        const double power = ((999.5 - low) * 1.0 + (high - 999.5) * 0.01) / (high - low);
        EXPECT_NEAR(at1k.gainDb, 10.0 * std::log10(power), 1e-6);
        // The average is taken over hertz, so a phase that rises linearly comes out as its value
        // at the arithmetic middle of the band. For a third of an octave that is 1014.7 Hz and
        // 101.47°, not the 100.79° at the point itself.
        EXPECT_NEAR(at1k.phaseDeg, 0.1 * (low + high) / 2.0, 1e-6);
        // At the start the band is cut: only what lies above 100 Hz counts.
        const double top = 100.0 * std::pow(2.0, 0.5 / c.fraction);
        // For a third of an octave the average runs from 100 to 112.2 Hz and gives 10.61°. Were
        // the bins from 90 Hz on used as well, the result would be lower.
        EXPECT_NEAR(curve.front().phaseDeg, 0.1 * (100.0 + top) / 2.0, 1e-6);
    }
    // Unsmoothed, a point between bins lies on the line between them.
    const ResponseSpectrum zigzag = makeSpectrum(
        100.0, 10000.0, 90, 11000, [](double hz) { return std::fmod(hz, 2.0) == 0.0 ? 0.0 : 10.0; },
        [](double hz) { return 0.1 * hz; });
    const std::vector<ResponsePoint> curve = ResponseCurve(zigzag, ResponseSmoothing::None, 24);
    for (const ResponsePoint& point : curve) {
        // The second point, at 102.93 Hz, lies between 0 dB at 102 Hz and 10 dB at 103 Hz, so 9.30
        // dB is expected. The line is drawn in decibels; interpolating the power would give about
        // 9.72 dB.
        const double below = std::floor(point.hz);
        const double u = point.hz - below;
        const double expected = std::fmod(below, 2.0) == 0.0 ? 10.0 * u : 10.0 * (1.0 - u);
        EXPECT_NEAR(point.gainDb, expected, 1e-6) << point.hz;
        EXPECT_NEAR(point.phaseDeg, 0.1 * point.hz, 1e-6) << point.hz;
    }
}

TEST(ResponseReadouts, FindThePeakAndTheFrequencies3dBBelowIt)
{
    // |H|² of an analog band-pass of quality Q at f0: 1 / (1 + Q²(f/f0 - f0/f)²);
    // 3 dB down where f/f0 - f0/f = ±d, d = √(10^0.3 - 1) / Q, so
    // f = f0 (√(1 + d²/4) ± d/2).
    const double f0 = 1000.0 * std::exp2(1.0 / 192.0); // between two points
    const double q = 2.0;
    const double d = std::sqrt(std::pow(10.0, 0.3) - 1.0) / q;
    const auto bandPass = [&](double hz) {
        const double x = hz / f0 - f0 / hz;
        return -10.0 * std::log10(1.0 + q * q * x * x);
    };
    ResponseReadouts readouts = FindResponseReadouts(analyticCurve(bandPass));
    EXPECT_NEAR(readouts.peakGainDb, 0.0, 0.001);
    // The nearest grid point is about 0.22 % away from f0, more than the 0.1 % allowed, so the
    // peak has to be placed between the points.
    EXPECT_NEAR(readouts.peakHz, f0, 0.001 * f0);
    // The optionals are dereferenced below, which is undefined when they are empty, so the test
    // must stop here.
    ASSERT_TRUE(readouts.lowerHz && readouts.upperHz);
    // With Q = 2, d is 0.499 and the two frequencies are about 784 and 1285 Hz.
    EXPECT_NEAR(*readouts.lowerHz, f0 * (std::sqrt(1.0 + d * d / 4.0) - d / 2.0), 0.001 * f0);
    EXPECT_NEAR(*readouts.upperHz, f0 * (std::sqrt(1.0 + d * d / 4.0) + d / 2.0), 0.001 * f0);

    // A first-order low-pass at 1 kHz: highest at the first point, 20 Hz.
    const auto lowPass = [](double hz) { return -10.0 * std::log10(1.0 + hz * hz / 1e6); };
    readouts = FindResponseReadouts(analyticCurve(lowPass));
    // With the peak on the first point there is no neighbour below it, and that point's own
    // frequency and gain are expected exactly. No lower frequency can be found either.
    EXPECT_DOUBLE_EQ(readouts.peakHz, 20.0);
    EXPECT_DOUBLE_EQ(readouts.peakGainDb, lowPass(20.0));
    EXPECT_FALSE(readouts.lowerHz);
    ASSERT_TRUE(readouts.upperHz);
    // The 3 dB count from the gain at 20 Hz, not from 0 dB. There 1 + f²/10⁶ is 1.0004, so the
    // wanted frequency is 1000 · √(1.99526 · 1.0004 - 1) = 998.0 Hz.
    EXPECT_NEAR(*readouts.upperHz, 1000.0 * std::sqrt(std::pow(10.0, 0.3) * (1.0 + 4e-4) - 1.0), 0.5);

    // Flat: no point falls that far.
    readouts = FindResponseReadouts(analyticCurve([](double) { return 3.0; }));
    EXPECT_DOUBLE_EQ(readouts.peakGainDb, 3.0);
    EXPECT_FALSE(readouts.lowerHz);
    EXPECT_FALSE(readouts.upperHz);
}

TEST(ResponseReadouts, Texts)
{
    // Four significant digits, with the unit chosen after rounding: 999.96 would become 1000 in
    // four digits and so turns into 1.000 kHz.
    const struct {
        double hz;
        const char* text;
    } frequencies[] = {{20.0, "20.00 Hz"},     {9.5, "9.500 Hz"},      {873.24, "873.2 Hz"}, {999.96, "1.000 kHz"},
                       {1002.3, "1.002 kHz"}, {12500.0, "12.50 kHz"}, {19999.0, "20.00 kHz"}};
    for (const auto& f : frequencies)
        EXPECT_EQ(ResponseFrequencyText(f.hz), f.text);

    // The lower frequency is left unset at first and appears as a dash. Negative numbers carry the
    // true minus sign U+2212, not the ASCII hyphen.
    ResponseReadouts readouts;
    readouts.peakGainDb = -3.004;
    readouts.peakHz = 1000.0;
    readouts.upperHz = 15000.0;
    EXPECT_EQ(PeakText(readouts), "Highest gain: \u22123.00 dB at 1.000 kHz");
    EXPECT_EQ(HalfPowerText(readouts), "\u22123 dB: \u2014 and 15.00 kHz");
    readouts.peakGainDb = 12.04;
    readouts.lowerHz = 873.24;
    EXPECT_EQ(PeakText(readouts), "Highest gain: 12.04 dB at 1.000 kHz");
    EXPECT_EQ(HalfPowerText(readouts), "\u22123 dB: 873.2 Hz and 15.00 kHz");

    // 3000 frames at 44.1 kHz: 68.027 ms.
    EXPECT_EQ(DelayText(3000.0, false), "Delay: 68.027 ms (3000.00 frames)");
    // A value that rounds to zero loses its sign, so no "minus 0.000" appears. The flag changes
    // only the words in front of the number.
    EXPECT_EQ(DelayText(-0.0001, true), "CH1 after CH2: 0.000 ms (0.00 frames)");
    EXPECT_EQ(DelayText(-10.0, true), "CH1 after CH2: \u22120.227 ms (\u221210.00 frames)");
}

TEST(ResponseCsv, OneLinePerPointWithPointsForDecimals)
{
    // Frequency and phase get two decimals and the gain three, so -0.0017 becomes -0.002. The
    // table uses the ASCII hyphen, unlike the readout texts.
    const std::vector<ResponsePoint> curve = {{20.0, -0.0017, -1.06}, {1000.0, -3.0103, -45.5}, {20000.0, -26.0, 0.0}};
    EXPECT_EQ(ResponseCsv(curve), "frequency_Hz,gain_dB,phase_deg\n"
                                  "20.00,-0.002,-1.06\n"
                                  "1000.00,-3.010,-45.50\n"
                                  "20000.00,-26.000,0.00\n");
    // Without points the header line still stands.
    EXPECT_EQ(ResponseCsv({}), "frequency_Hz,gain_dB,phase_deg\n");
}

TEST(ResponseCsv, TheWindowlessRunPrintsTheTableOrTheMessage)
{
    // A problem text alone makes this a failure: the message goes to standard error with the
    // program's name before it, and standard output stays empty.
    ResponseAnalysis failed;
    failed.problem = "The input clipped on CH1: lower the level.";
    ResponsePrintout printout = PrintResponse(failed);
    EXPECT_EQ(printout.standardOutput, "");
    EXPECT_EQ(printout.standardError, "ostrel: The input clipped on CH1: lower the level.\n");
    EXPECT_EQ(printout.status, 2);

    ResponseAnalysis measured;
    measured.spectrum = makeSpectrum(20.0, 20000.0, 19, 20001, [](double) { return -1.5; }, [](double) { return 0.0; });
    printout = PrintResponse(measured);
    EXPECT_EQ(printout.status, 0);
    EXPECT_EQ(printout.standardError, "");
    // The header and the 240 points of 1/24 octave from 20 Hz to 20 kHz.
    EXPECT_EQ(std::count(printout.standardOutput.begin(), printout.standardOutput.end(), '\n'), 241);
    // The header takes 31 characters with its line end, the first row 18, and "20.59," six more,
    // 55 in all. The second point is 20 · 2^(1/24) = 20.59 Hz.
    EXPECT_EQ(printout.standardOutput.substr(0, 55), "frequency_Hz,gain_dB,phase_deg\n20.00,-1.500,0.00\n20.59,");
}

TEST(ResponseAxes, LogarithmicFrequenciesWithA125Grid)
{
    // A width of 1000 has pixels 0 to 999, so the end frequency lies on 999 and the geometric mean
    // of both ends, 632.5 Hz, on 499.5.
    const LogFrequencyScale scale(20.0, 20000.0, 1000);
    EXPECT_DOUBLE_EQ(scale.toPixel(20.0), 0.0);
    EXPECT_NEAR(scale.toPixel(20000.0), 999.0, 1e-9);
    EXPECT_NEAR(scale.toPixel(std::sqrt(20.0 * 20000.0)), 499.5, 1e-9);
    EXPECT_NEAR(scale.toFrequency(499.5), std::sqrt(20.0 * 20000.0), 1e-6);
    // The star marks the major lines, which are the powers of ten. Lines exactly on the ends, here
    // 20 Hz and 20 kHz, belong to the grid.
    std::ostringstream lines;
    for (const PlotGridLine& line : scale.gridLines())
        lines << LogFrequencyScale::label(line.value) << (line.major ? "* " : " ");
    EXPECT_EQ(lines.str(), "20 50 100* 200 500 1k* 2k 5k 10k* 20k ");

    std::ostringstream narrow;
    // Neither end is a grid value here: 10 lies below the range and 2000 above it, so both are
    // left out.
    for (const PlotGridLine& line : LogFrequencyScale(15.0, 1100.0, 500).gridLines())
        narrow << line.value << " ";
    EXPECT_EQ(narrow.str(), "20 50 100 200 500 1000 ");
}

TEST(ResponseAxes, LinearScalesFitTheValuesInFewLines)
{
    const std::vector<double> decibels = {1, 2, 5, 10, 20};
    const std::vector<double> degrees = {15, 30, 45, 90, 180};
    // The steps are held by reference, so the two vectors above must outlive the table. Ends are
    // rounded outwards to multiples of the step. For -60 to 12 a step of 5 would need 16 lines up
    // to 15, so 10 is expected, with nine lines up to 20.
    const struct {
        double low, high, span;
        const std::vector<double>& steps;
        double bottom, top, step;
    } cases[] = {
        // Less than the span: widened about the middle, -1.55 ± 3.
        {-3.2, 0.1, 6.0, decibels, -5.0, 2.0, 1.0},
        {-60.0, 12.0, 6.0, decibels, -60.0, 20.0, 10.0},
        {-90.0, 0.0, 90.0, degrees, -90.0, 0.0, 15.0},
        {-700.0, 10.0, 90.0, degrees, -720.0, 90.0, 90.0},
    };
    for (const auto& c : cases) {
        const LinearScale scale = LinearScale::fit(c.low, c.high, c.span, c.steps, 12, 101);
        EXPECT_DOUBLE_EQ(scale.bottom(), c.bottom);
        EXPECT_DOUBLE_EQ(scale.top(), c.top);
        EXPECT_DOUBLE_EQ(scale.step(), c.step);
        // Pixels count downwards from the top, so a height of 101 puts the bottom on 100.
        EXPECT_DOUBLE_EQ(scale.toPixel(c.top), 0.0);
        EXPECT_DOUBLE_EQ(scale.toPixel(c.bottom), 100.0);
        // Both ends have a line, hence the one added: -5 to 2 in steps of 1 gives eight.
        EXPECT_EQ(scale.gridLines().size(), static_cast<std::size_t>(std::lround((c.top - c.bottom) / c.step)) + 1);
    }
}

namespace {

using Lab = std::array<double, 3>;

/// \a color as seen with a colour-vision deficiency of full severity
/// (\a deficiency: Machado, Oliveira and Fernandes 2009, applied in linear
/// RGB), in CIELAB (D65).
Lab seenAs(Rgb color, const std::array<std::array<double, 3>, 3>& deficiency)
{
    // Undoes the sRGB transfer curve. The matrices apply to linear light and would give wrong
    // colours on the encoded values.
    const auto linear = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const std::array<double, 3> rgb = {linear((color >> 16) & 0xFF), linear((color >> 8) & 0xFF), linear(color & 0xFF)};
    // The matrices have negative entries and row sums of parts above 1, so a saturated colour can
    // leave the range: under protanopia pure blue would give a red of -0.2. The clamp brings it
    // back to 0 to 1.
    std::array<double, 3> seen{};
    for (int i = 0; i < 3; ++i)
        seen[i] = std::clamp(deficiency[i][0] * rgb[0] + deficiency[i][1] * rgb[1] + deficiency[i][2] * rgb[2], 0.0, 1.0);
    // Linear sRGB to CIE XYZ, scaled so that white has y = 1.
    const double x = 0.4124 * seen[0] + 0.3576 * seen[1] + 0.1805 * seen[2];
    const double y = 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
    const double z = 0.0193 * seen[0] + 0.1192 * seen[1] + 0.9505 * seen[2];
    // The cube root of CIELAB, replaced by a straight line close to zero, where the root would be
    // too steep.
    const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    // Dividing by the D65 white point makes white come out near L = 100 with a and b near 0. y
    // needs no division, as its white value is 1.
    const double fx = f(x / 0.95047);
    const double fy = f(y);
    const double fz = f(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

} // namespace

TEST(ResponseColors, EveryTwoCurvesAndTheBackgroundStayApartForColourBlindReaders)
{
    const struct {
        const char* name;
        std::array<std::array<double, 3>, 3> matrix;
    } visions[] = {
        {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"protanopia", {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
        {"deuteranopia", {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
        {"tritanopia", {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
    };
    std::vector<Rgb> colors(ResponseOverlayColors.begin(), ResponseOverlayColors.end());
    colors.push_back(ResponseCurrentColor);
    colors.push_back(rgb(255, 255, 255)); // the plot's background
    for (const auto& vision : visions) {
        for (std::size_t a = 0; a < colors.size(); ++a) {
            // Starting after a compares each pair once and no colour with itself. White is the
            // last entry, so each curve colour is also compared with the background.
            for (std::size_t b = a + 1; b < colors.size(); ++b) {
                const Lab first = seenAs(colors[a], vision.matrix);
                const Lab second = seenAs(colors[b], vision.matrix);
                // The plain Euclidean distance in CIELAB.
                const double distance = std::hypot(first[0] - second[0], first[1] - second[1], first[2] - second[2]);
                // ΔE 2.3 is just noticeable; 12 leaves no doubt.
                EXPECT_GE(distance, 12.0) << vision.name << ": " << std::hex << colors[a] << " and " << colors[b];
            }
        }
    }
}

TEST(ResponseOverlays, KeepFiveNewestFirstEachKeepingItsColour)
{
    ResponseOverlays overlays;
    // The 99 must not survive: keep() assigns the colour itself, here 0 to 4 in the order of
    // arrival.
    for (int i = 1; i <= 5; ++i)
        overlays.keep({ResponseSpectrum(), ResponseSettings(), std::to_string(i), 99});
    const auto names = [&] {
        std::string text;
        for (const KeptResponse& kept : overlays.all())
            text += kept.name + ":" + std::to_string(kept.color) + " ";
        return text;
    };
    EXPECT_EQ(names(), "5:4 4:3 3:2 2:1 1:0 ");
    // A sixth entry pushes out the oldest, "1", and takes over its colour 0, while the others keep
    // theirs.
    overlays.keep({ResponseSpectrum(), ResponseSettings(), "6", 99});
    EXPECT_EQ(names(), "6:0 5:4 4:3 3:2 2:1 ");
    // The argument is a position in the newest-first list, not a name or a colour: position 2
    // holds "4". Position 7 does not exist, and removing it changes nothing.
    overlays.remove(2);
    overlays.remove(7);
    EXPECT_EQ(names(), "6:0 5:4 3:2 2:1 ");
    // Colour 3, freed by removing "4", is the only one not in use, so "7" gets it.
    overlays.keep({ResponseSpectrum(), ResponseSettings(), "7", 99});
    EXPECT_EQ(names(), "7:3 6:0 5:4 3:2 2:1 ");
}
