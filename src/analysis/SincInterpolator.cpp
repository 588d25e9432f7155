// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SincInterpolator.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int Taps = 2 * SincInterpolator::HalfTaps;

// Zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double quarterSquare = x * x / 4.0;
    for (int k = 1; k < 40; ++k) {
        term *= quarterSquare / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// Kaiser's shape parameter for about 50 dB of image rejection: the images of
// a 20 kHz tone start at 24.1 kHz, so the transition band is 20 to 24.1 kHz.
constexpr double KaiserBeta = 4.55;

double kernel(double x)
{
    if (x == 0.0)
        return 1.0;
    const double ratio = x / SincInterpolator::HalfTaps;
    if (ratio <= -1.0 || ratio >= 1.0)
        return 0.0;
    const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double window = besselI0(KaiserBeta * std::sqrt(1.0 - ratio * ratio)) / besselI0(KaiserBeta);
    return sinc * window;
}

} // namespace

SincInterpolator::SincInterpolator()
    : m_table(static_cast<std::size_t>(Phases + 1) * Taps)
{
    for (int phase = 0; phase <= Phases; ++phase) {
        const double mu = static_cast<double>(phase) / Phases;
        double weights[Taps];
        double sum = 0.0;
        for (int t = 0; t < Taps; ++t) {
            // Tap t weighs the sample at offset t - (HalfTaps - 1) from i.
            weights[t] = kernel(mu - (t - (HalfTaps - 1)));
            sum += weights[t];
        }
        for (int t = 0; t < Taps; ++t)
            m_table[static_cast<std::size_t>(phase) * Taps + t] = static_cast<float>(weights[t] / sum);
    }
}

double SincInterpolator::valueAt(const float* samples, int i, int phase) const
{
    const float* row = m_table.data() + static_cast<std::size_t>(phase) * Taps;
    const float* x = samples + i - (HalfTaps - 1);
    // Eight partial sums, so that the compiler may use vector registers
    // without reordering a single sum.
    float partial[8] = {};
    for (int t = 0; t < Taps; t += 8) {
        for (int u = 0; u < 8; ++u)
            partial[u] += row[t + u] * x[t + u];
    }
    return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}

double SincInterpolator::crossing(const float* samples, int i, double level) const
{
    // Illinois (modified regula falsi) on the table's phases, then a straight
    // line over the last bracket, which by then is a small part of a sample.
    // ya and yb steer the search (Illinois halves the end that stays put);
    // va and vb are the true values at the bracket's ends.
    int a = 0;
    int b = Phases;
    double va = samples[i] - level;
    double vb = samples[i + 1] - level;
    double ya = va;
    double yb = vb;
    int side = 0;
    for (int step = 0; step < 8 && b - a > 1; ++step) {
        const double estimate = a + (b - a) * ya / (ya - yb);
        int p = static_cast<int>(std::lround(estimate));
        if (p <= a)
            p = a + 1;
        else if (p >= b)
            p = b - 1;
        const double vp = valueAt(samples, i, p) - level;
        if ((vp < 0.0) == (va < 0.0)) {
            a = p;
            va = ya = vp;
            if (side == -1)
                yb *= 0.5;
            side = -1;
        } else {
            b = p;
            vb = yb = vp;
            if (side == 1)
                ya *= 0.5;
            side = 1;
        }
    }
    const double fraction = (va == vb) ? 0.5 : va / (va - vb);
    return i + (a + (b - a) * fraction) / Phases;
}
