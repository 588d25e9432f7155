// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseReadouts.h"

#include "common/NumberText.h"
#include "response/ResponseSettings.h"

#include <cmath>

namespace {

// The UTF-8 bytes of an em dash, and below it those of the minus sign U+2212.
constexpr const char* Dash = "\xE2\x80\x94";
constexpr const char* Minus = "\xE2\x88\x92";

// \a value with \a decimals decimals and a typographic minus; no minus on
// a value that rounds to zero.
std::string signedText(double value, int decimals)
{
    std::string text = FormatFixed(value, decimals);
    if (text.front() == '-') {
        text.erase(0, 1);
        // Any character besides zeros and the point means the rounded value is not zero: "-0.00"
        // becomes "0.00", while "-1.50" gets its minus back.
        if (text.find_first_not_of("0.") != std::string::npos)
            text.insert(0, Minus);
    }
    return text;
}

// The frequency between two points where the gain reaches \a level.
double crossing(const ResponsePoint& a, const ResponsePoint& b, double level)
{
    // Linear in dB, geometric in frequency: for a level of -3 between -2 dB at 1000 Hz and -4 dB
    // at 2000 Hz, u is 0.5 and the result about 1414 Hz.
    const double u = (level - a.gainDb) / (b.gainDb - a.gainDb);
    return a.hz * std::pow(b.hz / a.hz, u);
}

} // namespace

ResponseReadouts FindResponseReadouts(const std::vector<ResponsePoint>& curve)
{
    ResponseReadouts readouts;
    if (curve.empty())
        return readouts;
    std::size_t peak = 0;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        // Strictly greater, so the lowest frequency wins among equal peaks.
        if (curve[i].gainDb > curve[peak].gainDb)
            peak = i;
    }
    readouts.peakGainDb = curve[peak].gainDb;
    readouts.peakHz = curve[peak].hz;
    // A peak at either end of the curve lacks a neighbour and stays as it was found.
    if (peak > 0 && peak + 1 < curve.size()) {
        // Three points a ratio r apart on the log axis: the vertex of the
        // parabola through them, at most a step either way.
        const double left = curve[peak - 1].gainDb;
        const double middle = curve[peak].gainDb;
        const double right = curve[peak + 1].gainDb;
        const double bend = left - 2.0 * middle + right;
        // Negative when the parabola opens downwards, so its vertex is a maximum and the divisor
        // is not zero.
        if (bend < 0.0) {
            // In steps from the peak: gains of 9, 12 and 11 dB bend by -4, which puts the vertex
            // 0.25 steps up at 12.125 dB.
            const double offset = 0.5 * (left - right) / bend;
            const double step = std::log(curve[peak + 1].hz / curve[peak].hz);
            readouts.peakHz = curve[peak].hz * std::exp(offset * step);
            readouts.peakGainDb = middle - 0.25 * (left - right) * offset;
        }
    }
    // Measured from the refined peak, not from the highest point of the curve.
    const double level = readouts.peakGainDb - 3.0;
    for (std::size_t i = peak; i > 0; --i) {
        if (curve[i - 1].gainDb < level) {
            readouts.lowerHz = crossing(curve[i - 1], curve[i], level);
            break;
        }
    }
    for (std::size_t i = peak; i + 1 < curve.size(); ++i) {
        if (curve[i + 1].gainDb < level) {
            readouts.upperHz = crossing(curve[i], curve[i + 1], level);
            break;
        }
    }
    return readouts;
}

std::string ResponseFrequencyText(double hz)
{
    // From 999.95 on, one decimal would round to "1000.0 Hz", five digits; it reads "1.000 kHz"
    // instead.
    const bool kilo = hz >= 999.95;
    const double value = kilo ? hz / 1000.0 : hz;
    // The limits sit where rounding would add a digit: 9.9995 reads "10.00", not "10.000".
    const int decimals = value < 9.9995 ? 3 : value < 99.995 ? 2 : 1;
    return FormatFixed(value, decimals) + (kilo ? " kHz" : " Hz");
}

std::string PeakText(const ResponseReadouts& readouts)
{
    return "Highest gain: " + signedText(readouts.peakGainDb, 2) + " dB at " + ResponseFrequencyText(readouts.peakHz);
}

std::string HalfPowerText(const ResponseReadouts& readouts)
{
    const auto text = [](const std::optional<double>& hz) { return hz ? ResponseFrequencyText(*hz) : std::string(Dash); };
    return std::string(Minus) + "3 dB: " + text(readouts.lowerHz) + " and " + text(readouts.upperHz);
}

std::string DelayText(double delayFrames, bool againstCh2)
{
    // The sign is kept: a negative delay against CH2 means that CH1 came first.
    const double ms = 1000.0 * delayFrames / ResponseFrameRate;
    return std::string(againstCh2 ? "CH1 after CH2: " : "Delay: ") + signedText(ms, 3) + " ms ("
        + signedText(delayFrames, 2) + " frames)";
}
