// SPDX-License-Identifier: GPL-3.0-or-later
// Octave, third-octave and sixth-octave bands over the spectrum: their
// centres, edges and names against the values of IEC 61260-1 and the
// decibel table, the sums over the bins of both spectra, sines and pink
// noise through the real spectra, which spectrum the analysis sums them
// over and when, and the CSV table. No window.

#include "PinkNoise.h"
#include "analysis/AnalysisConstants.h"
#include "analysis/AnalysisCycle.h"
#include "analysis/BandSpectrum.h"
#include "analysis/OctaveBandCsv.h"
#include "analysis/OctaveBands.h"
#include "analysis/SampleHistory.h"
#include "analysis/SpectrumAnalyzer.h"
#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double BinHz = 44100.0 / 8192.0;      // 5.38330078125
constexpr double FineBinHz = 44100.0 / 65536.0; // 0.67291259765625
constexpr int FineSize = 65536;

// Steps between mid-bands and edges: G^(1/2), G^(1/6) and G^(1/12), from
// the decibel table (10^0.15, 10^0.05, 10^0.025).
constexpr double HalfOctave = 1.412538;
constexpr double HalfThird = 1.122018;
constexpr double HalfSixth = 1.059254;

struct Expected
{
    const char* label;
    double centreHz; // the exact mid-band, to five figures
};

void checkBands(const OctaveBands& bands, const std::vector<Expected>& expected, double halfBand)
{
    ASSERT_EQ(bands.count(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const OctaveBand& band = bands.bands()[i];
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(band.label, expected[i].label);
        EXPECT_NEAR(band.centreHz, expected[i].centreHz, 5e-5 * expected[i].centreHz);
        EXPECT_NEAR(band.lowerHz, expected[i].centreHz / halfBand, 5e-5 * expected[i].centreHz);
        EXPECT_NEAR(band.upperHz, expected[i].centreHz * halfBand, 5e-5 * expected[i].centreHz);
        // Each band starts where the one below ends.
        if (i > 0) {
            EXPECT_NEAR(band.lowerHz, bands.bands()[i - 1].upperHz, 1e-9 * band.lowerHz);
        }
    }
}

TEST(OctaveBandsTest, OctavesHaveTheStandardsMidBandsAndNames)
{
    checkBands(OctaveBands(1),
               {{"31.5", 31.623}, {"63", 63.096}, {"125", 125.89}, {"250", 251.19}, {"500", 501.19},
                {"1k", 1000.0}, {"2k", 1995.3}, {"4k", 3981.1}, {"8k", 7943.3}, {"16k", 15849.0}},
               HalfOctave);
}

TEST(OctaveBandsTest, ThirdOctavesHaveTheStandardsMidBandsAndNames)
{
    checkBands(OctaveBands(3),
               {{"20", 19.953},   {"25", 25.119},   {"31.5", 31.623}, {"40", 39.811},   {"50", 50.119},
                {"63", 63.096},   {"80", 79.433},   {"100", 100.0},   {"125", 125.89},  {"160", 158.49},
                {"200", 199.53},  {"250", 251.19},  {"315", 316.23},  {"400", 398.11},  {"500", 501.19},
                {"630", 630.96},  {"800", 794.33},  {"1k", 1000.0},   {"1.25k", 1258.9}, {"1.6k", 1584.9},
                {"2k", 1995.3},   {"2.5k", 2511.9}, {"3.15k", 3162.3}, {"4k", 3981.1},  {"5k", 5011.9},
                {"6.3k", 6309.6}, {"8k", 7943.3},   {"10k", 10000.0}, {"12.5k", 12589.0}, {"16k", 15849.0},
                {"20k", 19953.0}},
               HalfThird);
}

// Sixth-octave mid-bands lie half-way between third-octave ones (on a log
// scale), so their edges are the third-octave mid-bands and edges; the
// standard names none of them, so they read their own value.
TEST(OctaveBandsTest, SixthOctavesLieBetweenThirdOctaves)
{
    const OctaveBands sixths(6);
    const OctaveBands thirds(3);
    ASSERT_EQ(sixths.count(), 60);
    EXPECT_NEAR(sixths.bands().front().centreHz, 21.135, 1e-3);
    EXPECT_NEAR(sixths.bands().back().centreHz, 18836.0, 0.5);
    for (const OctaveBand& band : sixths.bands())
        EXPECT_NEAR(band.upperHz / band.lowerHz, HalfSixth * HalfSixth, 1e-5) << band.label;

    // 20 Hz to 20 kHz in thirds: 63 edges and mid-bands, 17.8 Hz to 22.4 kHz.
    std::vector<double> thirdPoints;
    for (const OctaveBand& band : thirds.bands()) {
        thirdPoints.push_back(band.lowerHz);
        thirdPoints.push_back(band.centreHz);
    }
    const auto onThirdPoint = [&](double hz) {
        return std::any_of(thirdPoints.begin(), thirdPoints.end(),
                           [hz](double point) { return std::abs(point - hz) < 1e-9 * hz; });
    };
    for (const OctaveBand& band : sixths.bands()) {
        EXPECT_TRUE(onThirdPoint(band.lowerHz)) << band.label;
        EXPECT_FALSE(onThirdPoint(band.centreHz)) << band.label;
    }

    const struct {
        double lowerHz;
        const char* label;
    } names[] = {{891.25, "944"}, {1000.0, "1.06k"}, {19.953, "21.1"}, {100.0, "106"}, {15848.93, "16.8k"}};
    for (const auto& n : names) {
        const auto band = std::find_if(sixths.bands().begin(), sixths.bands().end(),
                                       [&](const OctaveBand& b) { return std::abs(b.lowerHz - n.lowerHz) < 0.01; });
        ASSERT_NE(band, sixths.bands().end()) << n.label;
        EXPECT_EQ(band->label, n.label);
    }
}

// The sums over bins, on made-up bin powers: bin k is taken to span
// k - 1/2 to k + 1/2 bins, and the Hann window's noise bandwidth (1.5 bins)
// divides the sum.
TEST(OctaveBandsTest, ABandSumsItsBinsAndSharesThoseOnItsEdges)
{
    const OctaveBands thirds(3);
    const auto bandOf = [&](const char* label) {
        for (int band = 0; band < thirds.count(); ++band)
            if (thirds.bands()[static_cast<std::size_t>(band)].label == label)
                return band;
        ADD_FAILURE() << label;
        return 0;
    };

    // Every bin 1: a band reads its width in bins over 1.5, also where it
    // is narrower than a bin or two.
    const std::vector<double> flat(SpectrumAnalyzer::Bins, 1.0);
    const struct {
        const char* label;
        double centreHz;
    } widths[] = {{"20", 19.953}, {"25", 25.119}, {"100", 100.0}, {"1k", 1000.0}, {"16k", 15849.0}};
    for (const auto& w : widths) {
        const double bins = w.centreHz * (HalfThird - 1.0 / HalfThird) / BinHz;
        EXPECT_NEAR(thirds.power(bandOf(w.label), flat.data()), bins / 1.5, 1e-4 * bins) << w.label;
    }
    // The top band stops at the Nyquist frequency's bin (22.05 kHz + half a bin).
    const double topBins = 4096.5 - 19952.62 / HalfThird / BinHz;
    EXPECT_NEAR(thirds.power(bandOf("20k"), flat.data()), topBins / 1.5, 1e-3);

    // One bin inside the 1 kHz band (bin 186, 1001.3 Hz): all of it there.
    std::vector<double> one(SpectrumAnalyzer::Bins, 0.0);
    one[186] = 3.0;
    EXPECT_DOUBLE_EQ(thirds.power(bandOf("1k"), one.data()), 2.0);
    EXPECT_EQ(thirds.power(bandOf("800"), one.data()), 0.0);
    EXPECT_EQ(thirds.power(bandOf("1.25k"), one.data()), 0.0);

    // Bin 208 spans 207.5 to 208.5 bins; the edge between 1 kHz and 1.25 kHz,
    // 1122.02 Hz, lies at 208.43 bins: 93 % of the bin below it, 7 % above.
    one[186] = 0.0;
    one[208] = 3.0;
    const double below = 1122.0185 / BinHz - 207.5;
    EXPECT_NEAR(thirds.power(bandOf("1k"), one.data()), 2.0 * below, 1e-4);
    EXPECT_NEAR(thirds.power(bandOf("1.25k"), one.data()), 2.0 * (1.0 - below), 1e-4);
    double total = 0.0;
    for (int band = 0; band < thirds.count(); ++band)
        total += thirds.power(band, one.data());
    EXPECT_NEAR(total, 2.0, 1e-12);
}

// The same sums over the finer spectrum's bins of 0.673 Hz: the narrowest
// band, the sixth octave at 21.1 Hz, is 3.6 of them wide.
TEST(OctaveBandsTest, ABandSumsTheFinerSpectrumsBins)
{
    const std::vector<double> flat(BandSpectrum::Bins, 1.0);
    const struct {
        int fraction;
        int band;
        double centreHz;
        double halfBand;
    } widths[] = {{6, 0, 21.135, HalfSixth},   {3, 0, 19.953, HalfThird}, {3, 1, 25.119, HalfThird},
                  {6, 28, 530.88, HalfSixth},  {1, 0, 31.623, HalfOctave}, {1, 8, 7943.3, HalfOctave}};
    for (const auto& w : widths) {
        const OctaveBands bands(w.fraction);
        ASSERT_NEAR(bands.bands()[static_cast<std::size_t>(w.band)].centreHz, w.centreHz, 1e-3 * w.centreHz);
        const double bins = w.centreHz * (w.halfBand - 1.0 / w.halfBand) / FineBinHz;
        EXPECT_NEAR(bands.finePower(w.band, flat.data()), bins / 1.5, 1e-4 * bins) << w.centreHz;
    }
    // The top third octave stops half a bin above 22.05 kHz, as over the spectrum's bins.
    const OctaveBands thirds(3);
    const double topBins = 32768.5 - 19952.62 / HalfThird / FineBinHz;
    EXPECT_NEAR(thirds.finePower(30, flat.data()), topBins / 1.5, 1e-2);

    // One bin on the edge between the 20 Hz and 25 Hz third octaves,
    // 22.387 Hz: bin 33 spans 32.5 to 33.5 bins, the edge lies at 33.27.
    std::vector<double> one(BandSpectrum::Bins, 0.0);
    one[33] = 1.5;
    const double below = 22.3872 / FineBinHz - 32.5;
    EXPECT_NEAR(thirds.finePower(0, one.data()), below, 1e-4);
    EXPECT_NEAR(thirds.finePower(1, one.data()), 1.0 - below, 1e-4);
}

/// Fills a history with \a frames of a signal given sample by sample and
/// returns the spectrum of its newest 8192 frames.
template <typename Signal>
void feed(SampleHistory& history, SpectrumAnalyzer& spectrum, int buffers, Signal signal)
{
    std::vector<std::int16_t> buffer(2 * AnalysisBufferFrames);
    for (int b = 0; b < buffers; ++b) {
        for (int f = 0; f < AnalysisBufferFrames; ++f) {
            buffer[2 * static_cast<std::size_t>(f)] = signal();
            buffer[2 * static_cast<std::size_t>(f) + 1] = 0;
        }
        history.feed(buffer.data(), AnalysisBufferFrames);
        spectrum.update(history);
    }
}

std::int16_t toRaw(double value)
{
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// Over the spectrum's bins of 5.4 Hz, which the bands read until the finer
// spectrum has one: a sine at a band's exact centre reads its level in
// that band within 0.1 dB where the band holds the sine's spread over the
// bins (the Hann window's main lobe, two bins either side): every octave,
// third octaves from 80 Hz, sixth octaves from 150 Hz. Narrower bands read
// it low (the 25 Hz third octave by 2.6 dB): the rest lies in the bands
// beside.
TEST(OctaveBandsTest, ASineAtABandCentreReadsItsLevelOverTheSpectrum)
{
    const double amplitude = 16384.0; // -6.02 dBFS
    const double level = 20 * std::log10(0.5);
    for (int fraction : {1, 3, 6}) {
        const OctaveBands bands(fraction);
        const double lowest = fraction == 1 ? 0.0 : fraction == 3 ? 79.0 : 149.0;
        for (int band = 0; band < bands.count(); ++band) {
            const double hz = bands.bands()[static_cast<std::size_t>(band)].centreHz;
            if (hz < lowest)
                continue;
            SCOPED_TRACE(testing::Message() << "1/" << fraction << " octave at " << hz << " Hz");
            SampleHistory history;
            SpectrumAnalyzer spectrum;
            long n = 0;
            feed(history, spectrum, 2, [&] { return toRaw(amplitude * std::sin(2 * Pi * hz * (n++) / 44100.0 + 0.3)); });
            std::vector<double> powers(static_cast<std::size_t>(bands.count()));
            bands.powers(spectrum, 0, powers.data());
            EXPECT_NEAR(SpectrumAnalyzer::toDb(powers[static_cast<std::size_t>(band)], LevelScale::Dbfs, 1.0), level, 0.1);
        }
    }
}

// Over the finer spectrum's bins of 0.67 Hz, a sine reads its level within
// 0.1 dB in every band of every set, down to the sixth octave at 21.1 Hz
// (2.4 Hz wide): at the band's exact centre, and half-way between the two
// bins nearest it (where the window's spread is widest), at levels from
// -0.2 to -60 dBFS. Expected: the mean square of the sine, A^2 / 2, as
// dBFS: 20 log10(A / 32768).
TEST(OctaveBandsTest, ASineAtABandCentreReadsItsLevelInEveryBand)
{
    struct Case
    {
        int fraction;
        int band;
        double hz;
        double amplitude;
    };
    const double amplitudes[] = {32000.0, 16384.0, 1000.0, 33.0};
    std::vector<Case> cases;
    for (int fraction : {1, 3, 6}) {
        const OctaveBands bands(fraction);
        for (int band = 0; band < bands.count(); ++band) {
            const double centre = bands.bands()[static_cast<std::size_t>(band)].centreHz;
            const double betweenBins = (std::floor(centre / FineBinHz) + 0.5) * FineBinHz;
            for (double hz : {centre, betweenBins})
                cases.push_back({fraction, band, hz, amplitudes[cases.size() % 4]});
        }
    }
    ASSERT_EQ(cases.size(), 2u * (10 + 31 + 60));

    // Two cases at a time, one in each channel, through one transform.
    BandSpectrum spectrum;
    std::vector<std::int16_t> buffer(2 * static_cast<std::size_t>(FineSize));
    for (std::size_t c = 0; c < cases.size(); c += 2) {
        const Case* pair[2] = {&cases[c], &cases[c + 1]};
        for (int ch = 0; ch < 2; ++ch) {
            const Case& k = *pair[ch];
            for (int n = 0; n < FineSize; ++n)
                buffer[2 * static_cast<std::size_t>(n) + static_cast<std::size_t>(ch)] =
                    toRaw(k.amplitude * std::sin(2 * Pi * k.hz * n / 44100.0 + 0.3 + c));
        }
        spectrum.clear();
        spectrum.feed(buffer.data(), FineSize);
        ASSERT_EQ(spectrum.buffersAveraged(), 1);
        for (int ch = 0; ch < 2; ++ch) {
            const Case& k = *pair[ch];
            const OctaveBands bands(k.fraction);
            std::vector<double> powers(static_cast<std::size_t>(bands.count()));
            bands.powers(spectrum, ch, powers.data());
            EXPECT_NEAR(SpectrumAnalyzer::toDb(powers[static_cast<std::size_t>(k.band)], LevelScale::Dbfs, 1.0),
                        20 * std::log10(k.amplitude / 32768.0), 0.1)
                << "1/" << k.fraction << " octave at " << bands.bands()[static_cast<std::size_t>(k.band)].centreHz
                << " Hz, a sine at " << k.hz << " Hz of " << k.amplitude;
        }
    }
}

// Pink noise has the same power in every band of a fraction of an octave.
// One read of a band a few bins wide varies by dBs from the noise itself
// (the 25 Hz third octave is 5.8 Hz wide), so the flatness is that of the
// mean of many reads, each averaged over 16 buffers. Single reads stay
// within 0.5 dB of that mean where the bands are wide: over the spectrum's
// bins from 2 kHz, over the finer spectrum's from 1 kHz. Both spectra, as
// the analysis sums the bands: over the finer one while bands are shown
// and it has a spectrum, else over the spectrum.
TEST(OctaveBandsTest, PinkNoiseAveragedSixteenReadsFlat)
{
    const struct {
        bool fine;
        double singleFromHz;
    } paths[] = {{false, 2000.0}, {true, 1000.0}};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.fine ? "over the finer spectrum" : "over the spectrum");
        const OctaveBands thirds(3);
        AnalysisCycle analysis;
        analysis.setAveraging(SpectrumAveraging::Sixteen);
        analysis.setBandsShown(path.fine);
        PinkNoise pink(7, 1000.0);
        std::vector<std::int16_t> buffer(2 * AnalysisBufferFrames, 0);
        const auto feedOne = [&] {
            for (int f = 0; f < AnalysisBufferFrames; ++f)
                buffer[2 * static_cast<std::size_t>(f)] = toRaw(pink.next());
            analysis.feed(buffer.data(), AnalysisBufferFrames);
        };
        for (int b = 0; b < 40; ++b)
            feedOne();
        ASSERT_EQ(analysis.bandsFine(), path.fine);

        const std::size_t count = static_cast<std::size_t>(thirds.count());
        const int reads = 600;
        std::vector<double> powers(count);
        std::vector<double> sum(count, 0.0);
        std::vector<std::vector<double>> levels(count);
        for (int r = 0; r < reads; ++r) {
            feedOne();
            analysis.bandPowers(thirds, 0, powers.data());
            for (std::size_t i = 0; i < count; ++i) {
                sum[i] += powers[i];
                levels[i].push_back(10 * std::log10(powers[i]));
            }
        }
        // The mean levels from 25 Hz to 16 kHz lie within 0.5 dB of their mean.
        std::vector<double> meanLevels(count);
        double mean = 0.0;
        int checked = 0;
        for (std::size_t i = 0; i < count; ++i) {
            meanLevels[i] = 10 * std::log10(sum[i] / reads);
            const double hz = thirds.bands()[i].centreHz;
            if (hz > 25.0 && hz < 16500.0) {
                mean += meanLevels[i];
                ++checked;
            }
        }
        ASSERT_EQ(checked, 29);
        mean /= checked;
        for (std::size_t i = 0; i < count; ++i) {
            const OctaveBand& band = thirds.bands()[i];
            if (band.centreHz < 25.0 || band.centreHz > 16500.0)
                continue;
            EXPECT_NEAR(meanLevels[i], mean, 0.5) << band.label;
            if (band.centreHz < path.singleFromHz * 0.99)
                continue;
            const auto [lowest, highest] = std::minmax_element(levels[i].begin(), levels[i].end());
            EXPECT_NEAR(*lowest, meanLevels[i], 0.5) << band.label;
            EXPECT_NEAR(*highest, meanLevels[i], 0.5) << band.label;
        }
    }
}

// The pink noise itself: Kellett's filter, its response worked out from its
// poles and gains, falls 3 dB per octave (|H|^2 * f stays the same).
TEST(PinkNoiseTest, TheFilterFallsThreeDecibelsPerOctave)
{
    const auto response = [](double hz) {
        const std::complex<double> z = std::polar(1.0, 2 * Pi * hz / 44100.0);
        std::complex<double> h = PinkNoise::Direct + PinkNoise::Delayed / z;
        for (int i = 0; i < 6; ++i)
            h += PinkNoise::Gains[i] / (1.0 - PinkNoise::Poles[i] / z);
        return 10 * std::log10(std::norm(h) * hz);
    };
    double lowest = response(10.0);
    double highest = lowest;
    for (double hz = 10.0; hz <= 20000.0; hz *= 1.01) {
        lowest = std::min(lowest, response(hz));
        highest = std::max(highest, response(hz));
    }
    EXPECT_LT(highest - lowest, 0.1);
}

TEST(OctaveBandCsvTest, HeaderAndOneRowPerBand)
{
    // 1 kHz at half full scale in CH1 (-6.02 dBFS), 250 Hz at a quarter in
    // CH2 (-12.04 dBFS).
    AnalysisCycle analysis;
    std::vector<std::int16_t> buffer(2 * AnalysisBufferFrames);
    long n = 0;
    for (int b = 0; b < 2; ++b) {
        for (int f = 0; f < AnalysisBufferFrames; ++f, ++n) {
            buffer[2 * static_cast<std::size_t>(f)] = toRaw(16384 * std::sin(2 * Pi * 1000.0 * n / 44100.0));
            buffer[2 * static_cast<std::size_t>(f) + 1] = toRaw(8192 * std::sin(2 * Pi * 251.19 * n / 44100.0));
        }
        analysis.feed(buffer.data(), AnalysisBufferFrames);
    }
    const std::string csv = octaveBandCsv(OctaveBands(1), analysis, LevelScale::Dbfs);
    std::istringstream lines(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 1u + 10u);
    EXPECT_EQ(rows[0], "band_centre_Hz,CH1_dB,CH2_dB");
    EXPECT_EQ(rows[1].substr(0, 6), "31.62,");
    EXPECT_EQ(rows[4].substr(0, 7), "251.19,") << rows[4];
    EXPECT_EQ(rows[4].substr(rows[4].rfind(',')), ",-12.04");
    EXPECT_EQ(rows[6].substr(0, rows[6].rfind(',')), "1000.00,-6.02");
    EXPECT_EQ(rows[10].substr(0, 9), "15848.93,");
    EXPECT_EQ(csv.back(), '\n');

    // In dBV at CalFactor 1: 16384 raw peak is 132.1 mV peak, 93.4 mV RMS.
    const std::string dbv = octaveBandCsv(OctaveBands(1), analysis, LevelScale::Dbv);
    EXPECT_NE(dbv.find("\n1000.00," + FormatFixed(20 * std::log10(16384.0 / 124 / 1000 / std::sqrt(2.0)), 2) + ","),
              std::string::npos)
        << dbv;
    // At CalFactor 2 the volts double: 6.02 dB more.
    analysis.setCalFactor(2.0);
    const std::string doubled = octaveBandCsv(OctaveBands(1), analysis, LevelScale::Dbv);
    const double doubledDb = 20 * std::log10(2 * 16384.0 / 124 / 1000 / std::sqrt(2.0));
    EXPECT_NE(doubled.find("\n1000.00," + FormatFixed(doubledDb, 2) + ","), std::string::npos) << doubled;
}

} // namespace
