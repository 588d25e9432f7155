// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ToneAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace tone {

namespace {

// Measures tones and noise in sample vectors along two routes. In the time domain,
// EstimateFrequency finds a tone's frequency from its crossings and FitTone fits a sine at a given
// frequency; the distortion and phase functions are built on these. In the frequency domain, the
// two spectrum constructors window the samples, pass them through squaredMagnitudes and scale the
// result once, so that the const queries only have to add up stored bins.
constexpr double Pi = std::numbers::pi;

/// |X[k]|^2 of the real input's DFT for k = 0 .. N/2, through FFTW.
std::vector<double> squaredMagnitudes(const std::vector<double>& input)
{
    const int n = static_cast<int>(input.size());
    std::vector<double> in(input);
    std::vector<std::complex<double>> out(n / 2 + 1);
    // FFTW_ESTIMATE plans without trial transforms, so the samples already copied into the input
    // array survive the planning; a measuring flag would overwrite them. The cast relies on
    // std::complex<double> having the layout of fftw_complex.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    if (!plan)
        throw std::runtime_error("FFTW gave no plan");
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> magnitudes(out.size());
    std::transform(out.begin(), out.end(), magnitudes.begin(), [](std::complex<double> c) { return std::norm(c); });
    return magnitudes;
}

/// exp(i 2 pi f n / rate) for n = 0 .. count - 1: turned one step at a time
/// and set exactly every 1024 steps, so that rounding cannot build up.
std::vector<std::complex<double>> rotation(double frequencyHz, double rate, std::size_t count)
{
    const double omega = 2 * Pi * frequencyHz / rate;
    const std::complex<double> step = std::polar(1.0, omega);
    std::vector<std::complex<double>> turn(count);
    // Step 0 takes the exact branch, so turn[n - 1] is never read before the start.
    for (std::size_t n = 0; n < count; ++n)
        turn[n] = n % 1024 == 0 ? std::polar(1.0, omega * static_cast<double>(n)) : turn[n - 1] * step;
    return turn;
}

/// I0, the modified Bessel function of the first kind of order 0, from its
/// power series: sum over k of ((x / 2)^k / k!)^2.
double besselI0(double x)
{
    double term = 1.0;
    double sum = 1.0;
    // Each term is the last one times (x / 2k)^2. For x = 2 the terms run 1, 1, 0.25, 0.028,
    // towards 2.28. For large x they grow at first, but the test is relative to the sum, so the
    // loop ends only once a term no longer matters in double precision.
    for (int k = 1; term > 1e-17 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

double mean(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v;
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

} // namespace

std::vector<double> Channel(const std::vector<std::int16_t>& interleaved, int channel)
{
    // An unpaired last value is dropped: five values give two frames. The channel must be 0 or 1,
    // since it is added to the index unchecked.
    std::vector<double> x(interleaved.size() / 2);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = interleaved[2 * i + static_cast<std::size_t>(channel)];
    return x;
}

ToneFit FitTone(const std::vector<double>& x, double frequencyHz, double rate)
{
    const std::vector<std::complex<double>> turn = rotation(frequencyHz, rate, x.size());
    // Normal equations of x ~ a sin + b cos + c, solved by Cramer's rule.
    double ss = 0, sc = 0, s1 = 0, cc = 0, c1 = 0, xs = 0, xc = 0, x1 = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double s = turn[n].imag();
        const double c = turn[n].real();
        ss += s * s;
        sc += s * c;
        s1 += s;
        cc += c * c;
        c1 += c;
        xs += x[n] * s;
        xc += x[n] * c;
        x1 += x[n];
    }
    const double count = static_cast<double>(x.size());
    auto det = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    // The matrix is symmetric, built from the sums of products of sine, cosine and 1. These must
    // be independent: at 0 Hz the sine is zero throughout, d becomes 0 and the results are not
    // finite.
    const double d = det(ss, sc, s1, sc, cc, c1, s1, c1, count);
    // Each unknown has its own column replaced by the right-hand side xs, xc, x1.
    const double a = det(xs, sc, s1, xc, cc, c1, x1, c1, count) / d;
    const double b = det(ss, xs, s1, sc, xc, c1, s1, x1, count) / d;
    const double c = det(ss, sc, xs, sc, cc, xc, s1, c1, x1) / d;

    ToneFit fit;
    fit.amplitude = std::hypot(a, b);
    // Since amplitude * sin(wt + phase) expands to a = amplitude * cos(phase) and b = amplitude *
    // sin(phase), a pure cosine (a = 0, b = 1) gives pi / 2.
    fit.phaseRadians = std::atan2(b, a);
    fit.offset = c;
    double residual = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double e = x[n] - (a * turn[n].imag() + b * turn[n].real() + c);
        residual += e * e;
    }
    fit.residualRms = std::sqrt(residual / count);
    return fit;
}

double EstimateFrequency(const std::vector<double>& x, double rate)
{
    if (x.size() < 2)
        return 0.0;
    const double middle = mean(x);
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    // For a sine of +-1000 about zero, arm is -200: after a crossing, the signal must fall below
    // -200 before another counts, so noise around the mean adds no false periods.
    const double arm = middle - (*high - *low) / 10.0;
    std::vector<double> index, time;
    bool armed = false;
    for (std::size_t n = 1; n < x.size(); ++n) {
        if (x[n] < arm)
            armed = true;
        if (armed && x[n - 1] < middle && x[n] >= middle) {
            // With the mean at 0, samples -3 and 1 place the crossing 0.75 of a step after the
            // first. The divisor is positive because the samples lie on either side of the mean.
            time.push_back(static_cast<double>(n - 1) + (middle - x[n - 1]) / (x[n] - x[n - 1]));
            index.push_back(static_cast<double>(index.size()));
            armed = false;
        }
    }
    if (time.size() < 3)
        return 0.0;
    // The slope of crossing time over crossing number is the period in samples: 44.1 at a rate of
    // 44100 gives 1000 Hz.
    return rate / FitLine(index, time).slope;
}

double ThdPlusNDb(const std::vector<double>& x, double rate)
{
    const ToneFit fit = FitTone(x, EstimateFrequency(x, rate), rate);
    // The amplitude is a peak value, so it is divided by the root of 2 to compare RMS with RMS.
    return 20.0 * std::log10(fit.residualRms / (fit.amplitude / std::sqrt(2.0)));
}

double PhaseDifferenceDegrees(const std::vector<double>& first, const std::vector<double>& second,
                              double frequencyHz, double rate)
{
    double degrees = (FitTone(second, frequencyHz, rate).phaseRadians - FitTone(first, frequencyHz, rate).phaseRadians)
        * 180.0 / Pi;
    // Phases of 170 and -170 degrees differ by -340, which becomes 20. Exactly -180 becomes 180.
    while (degrees <= -180.0)
        degrees += 360.0;
    while (degrees > 180.0)
        degrees -= 360.0;
    return degrees;
}

PowerSpectrum::PowerSpectrum(const std::vector<double>& x, double rate)
{
    const std::size_t n = x.size();
    constexpr double beta = 20.0;
    const double i0beta = besselI0(beta);
    std::vector<double> windowed(n);
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
        // r runs from -1 to 1 with both ends included, so at least two samples are needed. The max
        // keeps rounding from putting a negative value under the root.
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0beta;
        windowed[i] = x[i] * w;
        energy += w * w;
    }
    m_power = squaredMagnitudes(windowed);
    // Dividing by n and the window's energy undoes the gain of transform and window; the 2 adds
    // the negative frequencies' half. A sine of amplitude 1, clear of DC and the top bin, thus
    // sums to 0.5.
    const double scale = 2.0 / (static_cast<double>(n) * energy);
    for (double& p : m_power)
        p *= scale;
    m_binHz = rate / static_cast<double>(n);
}

double PowerSpectrum::lobeSum(long centre) const
{
    double sum = 0.0;
    const long last = static_cast<long>(m_power.size()) - 1;
    // The lobe is clipped at both ends of the spectrum; a centre far beyond the end sums to 0.
    for (long k = std::max(0L, centre - LobeBins); k <= std::min(last, centre + LobeBins); ++k)
        sum += m_power[static_cast<std::size_t>(k)];
    return sum;
}

double PowerSpectrum::componentPower(double hz) const
{
    return lobeSum(std::lround(hz / m_binHz));
}

double PowerSpectrum::relativeDb(double hz, double referenceHz) const
{
    return 10.0 * std::log10(componentPower(hz) / componentPower(referenceHz));
}

double PowerSpectrum::worstSpurDbc(double fundamentalHz, double topHz, double* atHz) const
{
    const double fundamental = componentPower(fundamentalHz);
    const double harmonicBins = fundamentalHz / m_binHz;
    // Stopping one bin short of the end, and starting at 1, keeps both neighbours of the peak test
    // in range.
    const long last = std::min(static_cast<long>(m_power.size()) - 2, static_cast<long>(topHz / m_binHz));
    double worst = 0.0;
    long worstBin = 0;
    for (long c = 1; c <= last; ++c) {
        const double nearest = std::round(static_cast<double>(c) / harmonicBins) * harmonicBins;
        // The margin is 15 bins, so the seven bins summed either side of c cannot overlap a
        // harmonic's own seven. With harmonics 100.3 bins apart, bin 210 is 9.4 from the second
        // and skipped; bin 220 is kept.
        if (std::abs(static_cast<double>(c) - nearest) <= 2 * LobeBins + 1)
            continue;
        const auto k = static_cast<std::size_t>(c);
        // Only local peaks are summed, so the slope of a lobe is not taken for a component of its
        // own.
        if (m_power[k] < m_power[k - 1] || m_power[k] < m_power[k + 1])
            continue;
        const double sum = lobeSum(c);
        if (sum > worst) {
            worst = sum;
            worstBin = c;
        }
    }
    if (atHz)
        *atHz = static_cast<double>(worstBin) * m_binHz;
    // Without any candidate the result is a finite -400 dB and the reported frequency is 0.
    return worst > 0.0 ? 10.0 * std::log10(worst / fundamental) : -400.0;
}

NoiseSpectrum::NoiseSpectrum(const std::vector<double>& x, double rate)
{
    std::vector<double> window(Segment);
    double energy = 0.0;
    for (int i = 0; i < Segment; ++i) {
        // Dividing by Segment, not Segment - 1, makes windows half a segment apart add up to
        // exactly 1, so the overlapping pieces weight the samples evenly.
        window[i] = 0.5 - 0.5 * std::cos(2 * Pi * i / Segment);
        energy += window[i] * window[i];
    }
    m_density.assign(Segment / 2 + 1, 0.0);
    int segments = 0;
    std::vector<double> piece(Segment);
    // 131072 samples give three segments, starting at 0, 32768 and 65536. A tail too short for a
    // segment is left out, and a record shorter than one leaves the density at zero.
    for (std::size_t start = 0; start + Segment <= x.size(); start += Segment / 2, ++segments) {
        for (int i = 0; i < Segment; ++i)
            piece[i] = x[start + i] * window[i];
        const std::vector<double> magnitudes = squaredMagnitudes(piece);
        for (std::size_t k = 0; k < m_density.size(); ++k)
            m_density[k] += magnitudes[k];
    }
    // Dividing by the rate makes this a density per Hz, unlike the per-bin power of PowerSpectrum.
    const double scale = 2.0 / (rate * energy * std::max(segments, 1));
    for (double& d : m_density)
        d *= scale;
    m_binHz = rate / Segment;
}

double NoiseSpectrum::bandDensityDb(double lowHz, double highHz) const
{
    double sum = 0.0;
    int bins = 0;
    for (std::size_t k = 1; k < m_density.size(); ++k) {
        const double hz = static_cast<double>(k) * m_binHz;
        if (hz >= lowHz && hz < highHz) {
            sum += m_density[k];
            ++bins;
        }
    }
    // Densities are averaged before the logarithm is taken, not as decibels. A band without bins
    // gives minus infinity.
    return 10.0 * std::log10(sum / std::max(bins, 1));
}

Line FitLine(const std::vector<double>& x, const std::vector<double>& y)
{
    const double mx = mean(x);
    const double my = mean(y);
    double sxy = 0.0, sxx = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    Line line;
    // x needs at least two different values, and y as many entries as x. Points (0, 10), (1, 20),
    // (2, 31) give sxy = 21, sxx = 2 and a slope of 10.5.
    line.slope = sxy / sxx;
    line.intercept = my - line.slope * mx;
    return line;
}

} // namespace tone
