// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recursive digital filter of the tests' own, run sample by sample, with
// its exact frequency response from its coefficients.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

/// H(z) = (b0 + b1 z^-1 + ...) / (1 + a1 z^-1 + ...), in direct form I.
class DigitalFilter
{
public:
    DigitalFilter(std::vector<double> b, std::vector<double> a) : m_b(std::move(b)), m_a(std::move(a))
    {
        reset();
    }

    /// Passes everything unchanged.
    static DigitalFilter identity() { return DigitalFilter({1.0}, {1.0}); }
    /// A plain gain.
    static DigitalFilter gain(double factor) { return DigitalFilter({factor}, {1.0}); }
    /// The one-pole low-pass of LADSPA's cmt "lpf": (1 - c) / (1 - c z^-1),
    /// b = 2 - cos(2π fc / rate), c = b - √(b² - 1), 3.01 dB down at fc.
    static DigitalFilter onePoleLowPass(double cutoffHz, double rate = 44100.0)
    {
        const double b = 2.0 - std::cos(2.0 * std::numbers::pi * cutoffHz / rate);
        const double c = b - std::sqrt(b * b - 1.0);
        return DigitalFilter({1.0 - c}, {1.0, -c});
    }
    /// A peaking equaliser (R. Bristow-Johnson's audio EQ cookbook): a
    /// resonant peak of \a gainDb at \a centreHz of quality \a q.
    static DigitalFilter peak(double centreHz, double q, double gainDb, double rate = 44100.0)
    {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w0 = 2.0 * std::numbers::pi * centreHz / rate;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        return DigitalFilter({(1.0 + alpha * a) / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha * a) / a0},
                             {1.0, -2.0 * std::cos(w0) / a0, (1.0 - alpha / a) / a0});
    }
    /// A sound card's coupling capacitor: a DC-blocking high-pass at \a cornerHz.
    static DigitalFilter dcBlocker(double cornerHz, double rate = 44100.0)
    {
        const double r = std::exp(-2.0 * std::numbers::pi * cornerHz / rate);
        return DigitalFilter({(1.0 + r) / 2.0, -(1.0 + r) / 2.0}, {1.0, -r});
    }

    /// The next output for input \a x.
    double step(double x)
    {
        for (std::size_t i = m_x.size() - 1; i > 0; --i)
            m_x[i] = m_x[i - 1];
        m_x[0] = x;
        double y = 0.0;
        for (std::size_t i = 0; i < m_b.size(); ++i)
            y += m_b[i] * m_x[i];
        for (std::size_t i = 1; i < m_a.size(); ++i)
            y -= m_a[i] * m_y[i - 1];
        for (std::size_t i = m_y.size() - 1; i > 0; --i)
            m_y[i] = m_y[i - 1];
        m_y[0] = y;
        return y;
    }

    void reset()
    {
        m_x.assign(m_b.size(), 0.0);
        m_y.assign(m_a.size() > 1 ? m_a.size() - 1 : 1, 0.0);
    }

    /// H(e^jω) at \a hz.
    std::complex<double> response(double hz, double rate = 44100.0) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        std::complex<double> power = 1.0;
        std::complex<double> numerator = 0.0;
        std::complex<double> denominator = 0.0;
        for (std::size_t i = 0; i < std::max(m_b.size(), m_a.size()); ++i) {
            if (i < m_b.size())
                numerator += m_b[i] * power;
            if (i < m_a.size())
                denominator += m_a[i] * power;
            power *= z1;
        }
        return numerator / denominator;
    }

private:
    std::vector<double> m_b;
    std::vector<double> m_a;
    std::vector<double> m_x;
    std::vector<double> m_y;
};
