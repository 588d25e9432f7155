// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DistortionAnalyzer.h"

#include "analysis/SineFit.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int Size = DistortionAnalyzer::Size;

// Bins either side of the fundamental where the fitted sine's transform is
// taken from the record's: beyond 7.5 bins the window lets through less
// than -180 dB.
constexpr int SineHalfWidth = 9;

// exp(i pi r) sin(pi r) for the distance r of \a beta to the nearest whole
// number: the same for every beta that differs from it by whole bins.
std::complex<double> dirichletNumerator(double beta)
{
    const double r = beta - std::round(beta);
    return std::polar(std::sin(Pi * r), Pi * r);
}

// The sum of exp(i 2 pi beta n / Size) over the record's Size samples,
// exp(i pi r) sin(pi r) exp(-i pi beta / Size) / sin(pi beta / Size), given
// its \a numerator: one cotangent each. Written with beta's distance r to
// the nearest whole number, so that a sine on a bin gives an exact zero in
// every other bin.
std::complex<double> dirichlet(double beta, std::complex<double> numerator)
{
    if (numerator == 0.0)
        return std::round(beta) == 0.0 ? std::complex<double>(Size, 0.0) : std::complex<double>();
    return numerator * std::complex<double>(1.0 / std::tan(Pi * beta / Size), -1.0);
}

int firstBandBin()
{
    return static_cast<int>(std::ceil(DistortionAnalyzer::BandLowHz / DistortionAnalyzer::binFrequency(1)));
}

int lastBandBin()
{
    return static_cast<int>(std::floor(DistortionAnalyzer::BandHighHz / DistortionAnalyzer::binFrequency(1)));
}

} // namespace

DistortionAnalyzer::DistortionAnalyzer()
    : m_window(Size)
    , m_weights(Bins)
    , m_power(Bins)
{
    m_input = static_cast<double*>(fftw_malloc(sizeof(double) * Size));
    m_output = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * Bins));
    m_plan = fftw_plan_dft_r2c_1d(Size, m_input, reinterpret_cast<fftw_complex*>(m_output), FFTW_ESTIMATE);
    for (int n = 0; n < Size; ++n) {
        double w = 0.0;
        for (int m = 0; m < WindowTerms; ++m)
            w += (m % 2 == 0 ? 1.0 : -1.0) * WindowCoefficients[m] * std::cos(2.0 * Pi * m * n / Size);
        m_window[static_cast<std::size_t>(n)] = w;
        m_windowPower += w * w;
    }
    for (int k = 0; k < Bins; ++k)
        m_weights[static_cast<std::size_t>(k)] = weightingPowerGain(NoiseWeighting::A, binFrequency(k));
}

DistortionAnalyzer::~DistortionAnalyzer()
{
    fftw_destroy_plan(m_plan);
    fftw_free(m_output);
    fftw_free(m_input);
}

void DistortionAnalyzer::sineTransform(double cycles, double cosine, double sine, int bin, double& re,
                                       double& im) const
{
    // The sine is Re(c exp(i omega n)) with c = (cosine - i sine)
    // exp(-i omega middle); the window is a sum of cosines, each two
    // exponentials; each product sums to a Dirichlet kernel.
    const double middle = 0.5 * (Size - 1);
    const std::complex<double> c =
        std::complex<double>(cosine, -sine) * std::polar(1.0, -2.0 * Pi * cycles * middle / Size);
    const std::complex<double> up = dirichletNumerator(cycles);
    const std::complex<double> down = dirichletNumerator(-cycles);
    std::complex<double> positive;
    std::complex<double> negative;
    for (int m = 0; m < WindowTerms; ++m) {
        const double half = (m % 2 == 0 ? 0.5 : -0.5) * WindowCoefficients[m];
        positive += half * (dirichlet(cycles + m - bin, up) + dirichlet(cycles - m - bin, up));
        negative += half * (dirichlet(-cycles + m - bin, down) + dirichlet(-cycles - m - bin, down));
    }
    const std::complex<double> value = 0.5 * (c * positive + std::conj(c) * negative);
    re = value.real();
    im = value.imag();
}

DistortionFigures DistortionAnalyzer::analyse(const float* samples, NoiseWeighting weighting)
{
    DistortionFigures figures;
    double sum = 0.0;
    double squares = 0.0;
    float peak = 0.0f;
    for (int n = 0; n < Size; ++n) {
        const double x = samples[n];
        sum += x;
        squares += x * x;
        peak = std::max(peak, std::abs(samples[n]));
    }
    figures.measured = true;
    figures.rms = std::sqrt(squares / Size);
    figures.peak = peak;
    if (peak == 0.0f)
        return figures;

    const double mean = sum / Size;
    for (int n = 0; n < Size; ++n)
        m_input[n] = m_window[static_cast<std::size_t>(n)] * (samples[n] - mean);
    fftw_execute(m_plan);
    // Mean square per bin: a sine's power over its main lobe adds up to
    // its mean square, and so does white noise's over all bins.
    const double scale = 2.0 / (static_cast<double>(Size) * m_windowPower);
    double* power = m_power.data();
    for (int k = 0; k < Bins; ++k) {
        const double re = m_output[2 * k];
        const double im = m_output[2 * k + 1];
        power[k] = scale * (re * re + im * im);
    }

    // The fundamental: the strongest bin from two periods to 20 kHz, if it
    // is a peak, refined by the sine fit.
    const int first = static_cast<int>(std::ceil(MinPeriods));
    const int last = lastBandBin();
    int strongest = first;
    for (int k = first + 1; k <= last; ++k) {
        if (power[k] > power[strongest])
            strongest = k;
    }
    const double below = power[strongest - 1];
    const double above = power[strongest + 1];
    if (!(power[strongest] > below && power[strongest] >= above))
        return figures;
    // A parabola through the logarithms of the three bins: within a few
    // hundredths of a bin for this window's smooth main lobe.
    const double l = std::log(below);
    const double c = std::log(power[strongest]);
    const double r = std::log(above);
    const double curvature = l - 2.0 * c + r;
    const double offset = curvature < 0.0 ? std::clamp(0.5 * (l - r) / curvature, -0.5, 0.5) : 0.0;
    const double guess = strongest + offset;
    const FittedSine fit = fitSine(samples, Size, 2.0 * Pi * guess / Size);
    const double cycles = fit.omega * Size / (2.0 * Pi);
    if (!fit.converged || std::abs(cycles - guess) > 1.0 || cycles < MinPeriods || binFrequency(1) * cycles > BandHighHz)
        return figures;
    figures.frequencyHz = binFrequency(1) * cycles;
    figures.fundamentalPower = fit.power();

    // The residual: the fitted sine taken out of the bins where it has any.
    const int centre = static_cast<int>(std::lround(cycles));
    for (int k = std::max(0, centre - SineHalfWidth); k <= std::min(Bins - 1, centre + SineHalfWidth); ++k) {
        double re = 0.0;
        double im = 0.0;
        sineTransform(cycles, fit.cosine, fit.sine, k, re, im);
        re = m_output[2 * k] - re;
        im = m_output[2 * k + 1] - im;
        power[k] = scale * (re * re + im * im);
    }

    const bool weighted = weighting == NoiseWeighting::A;
    const auto weightOf = [&](int k) { return weighted ? m_weights[static_cast<std::size_t>(k)] : 1.0; };
    const int low = firstBandBin();
    double residual = 0.0;
    double residualUnweighted = 0.0;
    double bandWeight = 0.0;
    for (int k = low; k <= last; ++k) {
        const double weight = weightOf(k);
        residual += weight * power[k];
        residualUnweighted += power[k];
        bandWeight += weight;
    }

    // The harmonics, and the bins they take out of the noise.
    double harmonicsInBand = 0.0;
    double harmonicsWeight = 0.0;
    int lastTaken = -1;
    for (int order = DistortionFigures::FirstHarmonic; order <= DistortionFigures::LastHarmonic; ++order) {
        HarmonicFigure& harmonic = figures.harmonics[static_cast<std::size_t>(order - DistortionFigures::FirstHarmonic)];
        harmonic.frequencyHz = order * figures.frequencyHz;
        if (!(harmonic.frequencyHz < BandHighHz))
            continue;
        harmonic.available = true;
        const int at = static_cast<int>(std::lround(order * cycles));
        const int from = std::max(0, at - HarmonicHalfWidth);
        const int to = std::min(Bins - 1, at + HarmonicHalfWidth);
        for (int k = from; k <= to; ++k) {
            harmonic.power += power[k];
            // Low fundamentals put harmonics' bins next to one another:
            // each bin leaves the noise once.
            if (k > lastTaken && k >= low && k <= last) {
                harmonicsInBand += weightOf(k) * power[k];
                harmonicsWeight += weightOf(k);
                lastTaken = k;
            }
        }
        figures.harmonicsPower += harmonic.power;
        figures.thdAvailable = true;
    }

    figures.residualPower = residual;
    const double noiseWeight = bandWeight - harmonicsWeight;
    figures.noisePower = noiseWeight > 0.0 ? (residual - harmonicsInBand) * bandWeight / noiseWeight : 0.0;
    figures.available = figures.fundamentalPower >= std::pow(10.0, MinSinadDb / 10.0) * residualUnweighted;
    if (!figures.available) {
        figures.thdAvailable = false;
        for (HarmonicFigure& harmonic : figures.harmonics)
            harmonic.available = false;
    }
    return figures;
}
