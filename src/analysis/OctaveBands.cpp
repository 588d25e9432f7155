// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/OctaveBands.h"

#include "analysis/BandSpectrum.h"
#include "analysis/HannSpectrum.h"
#include "analysis/SpectrumAnalyzer.h"
#include "common/NumberText.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double LowestCentreHz = 19.9;
constexpr double HighestCentreHz = 20000.0;

// G to the power \a exponent.
double octaves(double exponent)
{
    return std::pow(10.0, 0.3 * exponent);
}

// \a value with at most two decimals and no trailing zeros: "31.5", "63", "1.25".
std::string shortNumber(double value, int decimals)
{
    std::string text = FormatFixed(value, decimals);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::string kiloLabel(double hz, int decimals)
{
    return hz >= 1000.0 ? shortNumber(hz / 1000.0, decimals) + "k" : shortNumber(hz, decimals);
}

// The nominal mid-band frequency of a band whose exact one is 10^(tenths / 10)
// Hz: the R10 preferred number of that step.
std::string nominalLabel(int tenths)
{
    static constexpr double Mantissas[10] = {1.0, 1.25, 1.6, 2.0, 2.5, 3.15, 4.0, 5.0, 6.3, 8.0};
    const int decade = tenths >= 0 ? tenths / 10 : -((-tenths + 9) / 10);
    const double nominal = Mantissas[tenths - 10 * decade] * std::pow(10.0, decade);
    return kiloLabel(nominal, 2);
}

// The exact frequency to three significant figures.
std::string threeFigures(double hz)
{
    const double shown = hz >= 1000.0 ? hz / 1000.0 : hz;
    const int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(shown))));
    return kiloLabel(hz, decimals);
}

} // namespace

OctaveBands::OctaveBands(int fraction)
    : m_fraction(fraction == 1 || fraction == 6 ? fraction : 3)
{
    const int b = m_fraction;
    const double halfBand = octaves(1.0 / (2 * b));
    // Band x has its mid-band at G^(x / b), or G^((2x + 1) / 2b): in steps of G^(1 / 2b), 2x or 2x + 1.
    for (int step = -40 * b; step <= 40 * b; ++step) {
        const bool odd = b % 2 != 0;
        if ((step % 2 == 0) != odd)
            continue;
        const double centre = 1000.0 * octaves(step / (2.0 * b));
        if (centre < LowestCentreHz || centre > HighestCentreHz)
            continue;
        OctaveBand band;
        band.centreHz = centre;
        band.lowerHz = centre / halfBand;
        band.upperHz = centre * halfBand;
        // 1/1 and 1/3 octave mid-bands are 10^(n/10) Hz, named by n; 1/6 octave ones have no names.
        band.label = b == 6 ? threeFigures(centre) : nominalLabel(30 + 3 * step / (2 * b));
        m_bands.push_back(band);
        m_spans.push_back(span(band, SpectrumAnalyzer::binFrequency(1), SpectrumAnalyzer::Bins));
        m_fineSpans.push_back(span(band, BandSpectrum::binFrequency(1), BandSpectrum::Bins));
    }
}

OctaveBands::Span OctaveBands::span(const OctaveBand& band, double binHz, int bins)
{
    // In bins: bin k spans k - 1/2 to k + 1/2, and the top bin's upper edge
    // lies a little above the Nyquist frequency.
    const double low = band.lowerHz / binHz;
    const double high = std::min(band.upperHz / binHz, bins - 0.5);
    Span span;
    span.first = static_cast<int>(std::floor(low + 0.5));
    span.last = std::min(static_cast<int>(std::floor(high + 0.5)), bins - 1);
    const auto share = [&](int k) { return std::max(0.0, std::min(high, k + 0.5) - std::max(low, k - 0.5)); };
    span.firstShare = share(span.first);
    span.lastShare = share(span.last);
    return span;
}

template <typename BinPower>
double OctaveBands::sum(const Span& span, BinPower binPower)
{
    if (span.first == span.last)
        return span.firstShare * binPower(span.first) / HannSpectrum::NoiseBandwidth;
    double total = span.firstShare * binPower(span.first) + span.lastShare * binPower(span.last);
    for (int k = span.first + 1; k < span.last; ++k)
        total += binPower(k);
    return total / HannSpectrum::NoiseBandwidth;
}

double OctaveBands::power(int band, const double* binPower) const
{
    return sum(m_spans[static_cast<std::size_t>(band)], [binPower](int k) { return binPower[k]; });
}

double OctaveBands::finePower(int band, const double* binPower) const
{
    return sum(m_fineSpans[static_cast<std::size_t>(band)], [binPower](int k) { return binPower[k]; });
}

void OctaveBands::powers(const SpectrumAnalyzer& spectrum, int channel, double* out) const
{
    for (int band = 0; band < count(); ++band)
        out[band] = sum(m_spans[static_cast<std::size_t>(band)],
                        [&spectrum, channel](int k) { return spectrum.power(channel, k); });
}

void OctaveBands::powers(const BandSpectrum& spectrum, int channel, double* out) const
{
    for (int band = 0; band < count(); ++band)
        out[band] = finePower(band, spectrum.powers(channel));
}
