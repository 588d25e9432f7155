// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SpectrumAnalyzer.h"

#include "analysis/SampleHistory.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// 10 * log10(x) = TenLog10Of2 * log2(x); log2 is much cheaper than log10 in glibc.
constexpr double TenLog10Of2 = 3.010299956639812;

// The Hann window's spectrum at \a offset bins from a tone, relative to its
// value on the tone: sinc(offset) / (1 - offset^2).
double hannResponse(double offset)
{
    if (offset == 0.0)
        return 1.0;
    const double x = std::numbers::pi * offset;
    return std::sin(x) / x / (1.0 - offset * offset);
}

} // namespace

SpectrumAnalyzer::SpectrumAnalyzer()
    : m_window(Size)
    , m_binScale(Bins)
{
    m_input = static_cast<double*>(fftw_malloc(sizeof(double) * Size));
    m_output = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * Bins));
    m_plan = fftw_plan_dft_r2c_1d(Size, m_input, reinterpret_cast<fftw_complex*>(m_output), FFTW_ESTIMATE);

    // The periodic Hann window: its three-bin relation is exact, and its
    // samples add up to exactly Size / 2 (coherent gain 0.5).
    for (int n = 0; n < Size; ++n)
        m_window[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / Size);
    // A sine of amplitude A centred on bin k gives |X_k| = A * Size / 4, and
    // its mean square is A^2 / 2: scale |X_k|^2 by 8 / Size^2. DC and Nyquist
    // have no mirror image in the other half: 4 / Size^2.
    const double size = Size;
    for (int k = 0; k < Bins; ++k)
        m_binScale[k] = (k == 0 || k == Bins - 1 ? 4.0 : 8.0) / (size * size);
    for (auto& power : m_power)
        power.assign(Bins, 0.0);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    fftw_destroy_plan(m_plan);
    fftw_free(m_output);
    fftw_free(m_input);
}

void SpectrumAnalyzer::transform(const float* samples, std::vector<double>& average, double weight)
{
    for (int n = 0; n < Size; ++n)
        m_input[n] = m_window[n] * samples[n];
    fftw_execute(m_plan);
    double* power = average.data();
    for (int k = 0; k < Bins; ++k) {
        const double re = m_output[2 * k];
        const double im = m_output[2 * k + 1];
        const double binPower = m_binScale[k] * (re * re + im * im);
        power[k] += weight * (binPower - power[k]);
    }
}

void SpectrumAnalyzer::update(const SampleHistory& history)
{
    // Until the history is full the window would reach into silence that
    // was never recorded and read the levels too low.
    if (history.validFrames() < Size)
        return;
    ++m_buffers;
    const double weight = averagingWeight(m_buffers, m_averaging);
    transform(history.samples(SampleHistory::Ch1), m_power[0], weight);
    transform(history.samples(SampleHistory::Ch2), m_power[1], weight);
}

void SpectrumAnalyzer::setAveraging(SpectrumAveraging averaging)
{
    if (averaging == m_averaging)
        return;
    m_averaging = averaging;
    reset();
}

void SpectrumAnalyzer::reset()
{
    m_buffers = 0;
    for (auto& power : m_power)
        std::fill(power.begin(), power.end(), 0.0);
}

double SpectrumAnalyzer::toDb(double power, LevelScale scale, double calFactor)
{
    double reference;
    if (scale == LevelScale::Dbfs) {
        reference = 2.0 / (AnalysisFullScale * AnalysisFullScale);
    } else {
        // Raw to volts: * CalFactor / 124 / 1000.
        const double voltsPerUnit = calFactor / (AnalysisUnitsPerMv * 1000.0);
        reference = voltsPerUnit * voltsPerUnit;
    }
    const double relative = power * reference;
    if (!(relative > 0.0))
        return AnalysisFloorDb;
    return std::max(AnalysisFloorDb, TenLog10Of2 * std::log2(relative));
}

double SpectrumAnalyzer::levelDb(int channel, int bin, LevelScale scale, double calFactor) const
{
    return toDb(m_power[channel][bin], scale, calFactor);
}

void SpectrumAnalyzer::levels(int channel, LevelScale scale, double calFactor, double* out) const
{
    const double* power = m_power[channel].data();
    for (int k = 0; k < Bins; ++k)
        out[k] = toDb(power[k], scale, calFactor);
}

SpectrumPeak SpectrumAnalyzer::peak(int channel, LevelScale scale, double calFactor) const
{
    SpectrumPeak result;
    const double* power = m_power[channel].data();
    // Beside a flat DC level only the transform's rounding is left, some
    // 300 dB down: the floor tells it from a signal.
    const double floor = std::pow(10.0, AnalysisFloorDb / 10.0) * AnalysisFullScale * AnalysisFullScale / 2.0;
    int strongest = FirstPeakBin;
    for (int k = FirstPeakBin + 1; k < Bins - 2; ++k) {
        if (power[k] > power[strongest])
            strongest = k;
    }
    // The strongest bin on the flank of a lobe at DC (a tone too low to
    // resolve) is no peak. Level with its upper neighbour: a tone half-way
    // between the two. A tone below the first peak bin reaches bin 0 with
    // its image at the negative frequency, which bends the interpolation.
    const double p = power[strongest];
    const bool standsOut = p > power[strongest - 1] && p >= power[strongest + 1] && p > power[strongest - 2] &&
                           p > power[strongest + 2];
    const bool belowFirst = strongest == FirstPeakBin && power[strongest - 1] > power[strongest + 1];
    if (!standsOut || belowFirst || !(p > floor))
        return result;

    // For a tone offset by d bins (0 <= d <= 1/2) towards the larger
    // neighbour, the Hann window gives |X_neighbour| / |X_peak| =
    // (1 + d) / (2 - d), so d = (2r - 1) / (r + 1).
    const double peakMagnitude = std::sqrt(power[strongest]);
    const double below = std::sqrt(power[strongest - 1]);
    const double above = std::sqrt(power[strongest + 1]);
    const double direction = above >= below ? 1.0 : -1.0;
    const double ratio = std::max(above, below) / peakMagnitude;
    const double offset = std::clamp((2.0 * ratio - 1.0) / (ratio + 1.0), 0.0, 0.5);
    const double response = hannResponse(offset);

    result.available = true;
    result.frequencyHz = binFrequency(strongest) + direction * offset * AnalysisFrameRate / Size;
    result.levelDb = toDb(power[strongest] / (response * response), scale, calFactor);
    return result;
}
