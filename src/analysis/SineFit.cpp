// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SineFit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Lanes that run side by side: the sine and cosine of each advance by a
// rotation of Lanes samples, so that no lane waits on another.
constexpr int Lanes = 8;
// Samples after which every lane's sine and cosine are worked out afresh,
// so that the rotations' rounding cannot build up.
constexpr int Stretch = 2048;

// What one pass over the record gathers: the samples' products with the
// sine and cosine of the frequency, and with them times t.
struct SampleSums
{
    double xc = 0, xs = 0, x = 0, xtc = 0, xts = 0;
};

SampleSums sumsOver(const float* samples, int count, double omega)
{
    const double middle = 0.5 * (count - 1);
    const double stepCos = std::cos(Lanes * omega);
    const double stepSin = std::sin(Lanes * omega);
    double xc[Lanes] = {}, xs[Lanes] = {}, x1[Lanes] = {}, xtc[Lanes] = {}, xts[Lanes] = {};
    double cosines[Lanes];
    double sines[Lanes];
    const int whole = count - count % Lanes;
    for (int start = 0; start < whole; start += Stretch) {
        const int end = std::min(start + Stretch, whole);
        for (int lane = 0; lane < Lanes; ++lane) {
            const double phase = omega * (start + lane - middle);
            cosines[lane] = std::cos(phase);
            sines[lane] = std::sin(phase);
        }
        for (int n = start; n < end; n += Lanes) {
            for (int lane = 0; lane < Lanes; ++lane) {
                const double co = cosines[lane];
                const double si = sines[lane];
                const double x = samples[n + lane];
                const double xt = x * (n + lane - middle);
                xc[lane] += x * co;
                xs[lane] += x * si;
                x1[lane] += x;
                xtc[lane] += xt * co;
                xts[lane] += xt * si;
                cosines[lane] = co * stepCos - si * stepSin;
                sines[lane] = si * stepCos + co * stepSin;
            }
        }
    }
    SampleSums sums;
    for (int lane = 0; lane < Lanes; ++lane) {
        sums.xc += xc[lane];
        sums.xs += xs[lane];
        sums.x += x1[lane];
        sums.xtc += xtc[lane];
        sums.xts += xts[lane];
    }
    for (int n = whole; n < count; ++n) {
        const double t = n - middle;
        const double x = samples[n];
        sums.xc += x * std::cos(omega * t);
        sums.xs += x * std::sin(omega * t);
        sums.x += x;
        sums.xtc += x * t * std::cos(omega * t);
        sums.xts += x * t * std::sin(omega * t);
    }
    return sums;
}

// The sums over the record of cos(alpha t) and its first two derivatives by
// alpha, t running symmetrically from -(count - 1) / 2 to (count - 1) / 2:
// K = sin(count alpha / 2) / sin(alpha / 2), and the sums of t sin(alpha t)
// and t^2 cos(alpha t) are -K' and -K''. Exact, so that the fit needs no
// pass over the samples for them.
struct Kernel
{
    double k = 0, first = 0, second = 0;
};

Kernel kernel(int count, double alpha)
{
    const double u = 0.5 * alpha;
    const double f = std::sin(count * u);
    const double h = std::sin(u);
    const double cu = std::cos(u);
    Kernel result;
    result.k = f / h;
    const double du = (count * std::cos(count * u) * h - f * cu) / (h * h);
    const double duu = f * (1.0 - static_cast<double>(count) * count) / h - 2.0 * cu * du / h;
    result.first = 0.5 * du;
    result.second = 0.25 * duu;
    return result;
}

// Solves m * p = r for \a size unknowns (at most 4) by Gaussian elimination
// with partial pivoting; false when it is singular.
bool solve(double m[4][4], double r[4], int size, double p[4])
{
    for (int col = 0; col < size; ++col) {
        int pivot = col;
        for (int row = col + 1; row < size; ++row) {
            if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
                pivot = row;
        }
        if (!(std::abs(m[pivot][col]) > 0.0))
            return false;
        if (pivot != col) {
            for (int k = 0; k < size; ++k)
                std::swap(m[col][k], m[pivot][k]);
            std::swap(r[col], r[pivot]);
        }
        for (int row = col + 1; row < size; ++row) {
            const double factor = m[row][col] / m[col][col];
            for (int k = col; k < size; ++k)
                m[row][k] -= factor * m[col][k];
            r[row] -= factor * r[col];
        }
    }
    for (int row = size - 1; row >= 0; --row) {
        double value = r[row];
        for (int k = row + 1; k < size; ++k)
            value -= m[row][k] * p[k];
        p[row] = value / m[row][row];
    }
    return std::isfinite(p[0]) && std::isfinite(p[size - 1]);
}

} // namespace

FittedSine fitSine(const float* samples, int count, double omega)
{
    FittedSine fit;
    fit.omega = omega;
    if (count < 8 || !(omega > 0.0 && omega < std::numbers::pi))
        return fit;
    const double n = count;
    const double t2 = n * (n * n - 1.0) / 12.0; // the sum of t^2
    const double halfSpan = 0.5 * (n - 1.0);
    bool first = true;
    for (int step = 1; step <= MaxSineFitIterations; ++step) {
        fit.iterations = step;
        const SampleSums sums = sumsOver(samples, count, fit.omega);
        const Kernel single = kernel(count, fit.omega);
        const Kernel twice = kernel(count, 2.0 * fit.omega);
        // By symmetry the sums of sin, cos sin, t cos and t^2 cos sin
        // vanish: cos, sin and 1 leave only these.
        const double cc = 0.5 * (n + twice.k);
        const double ss = 0.5 * (n - twice.k);
        const double c = single.k;
        if (first) {
            // The cosine, sine and offset at the guess (the three-parameter
            // fit) start the steps.
            double m[4][4] = {{cc, 0.0, c}, {0.0, ss, 0.0}, {c, 0.0, n}};
            double r[4] = {sums.xc, sums.xs, sums.x};
            double p[4] = {};
            if (!solve(m, r, 3, p))
                return fit;
            fit.cosine = p[0];
            fit.sine = p[1];
            fit.offset = p[2];
            first = false;
        }
        // The sine's change with the frequency, g = t (b cos - a sin), as a
        // fourth column.
        const double a = fit.cosine;
        const double b = fit.sine;
        const double gc = 0.5 * a * twice.first;
        const double gs = -0.5 * b * twice.first;
        const double g = a * single.first;
        const double gg = 0.5 * (b * b * (t2 - twice.second) + a * a * (t2 + twice.second));
        double m[4][4] = {{cc, 0.0, c, gc}, {0.0, ss, 0.0, gs}, {c, 0.0, n, g}, {gc, gs, g, gg}};
        double r[4] = {sums.xc, sums.xs, sums.x, b * sums.xtc - a * sums.xts};
        double p[4] = {};
        if (!solve(m, r, 4, p))
            return fit;
        const double next = fit.omega + p[3];
        if (!(next > 0.0 && next < std::numbers::pi))
            return fit;
        fit.cosine = p[0];
        fit.sine = p[1];
        fit.offset = p[2];
        fit.omega = next;
        if (std::abs(p[3]) * halfSpan < SineFitPhaseTolerance) {
            fit.converged = true;
            return fit;
        }
    }
    return fit;
}
