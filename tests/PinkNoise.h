// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pink noise for the tests, made independently of the program's code.

#include <random>

/// Gaussian white noise through Paul Kellett's pink filter (the "refined"
/// one, published on musicdsp.org): six one-pole sections and a direct
/// path whose sum falls at 3 dB per octave within ±0.05 dB from 10 Hz to
/// 20 kHz at 44.1 kHz (the test PinkNoiseTest checks its response). The same
/// sequence for the same seed.
class PinkNoise
{
public:
    /// The poles and gains of the six sections.
    static constexpr double Poles[6] = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
    static constexpr double Gains[6] = {0.0555179, 0.0750759, 0.1538520, 0.3104856, 0.5329522, -0.0168980};
    /// The direct path and the path delayed by one sample.
    static constexpr double Direct = 0.5362;
    static constexpr double Delayed = 0.115926;

    explicit PinkNoise(unsigned seed, double whiteRms)
        : m_engine(seed)
        , m_white(0.0, whiteRms)
    {
    }

    double next()
    {
        const double white = m_white(m_engine);
        double pink = Direct * white + m_delayed;
        for (int i = 0; i < 6; ++i) {
            m_state[i] = Poles[i] * m_state[i] + Gains[i] * white;
            pink += m_state[i];
        }
        m_delayed = Delayed * white;
        return pink;
    }

private:
    std::mt19937 m_engine;
    std::normal_distribution<double> m_white;
    double m_state[6] = {};
    double m_delayed = 0.0;
};
