// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/NoiseSource.h"

#include <cmath>
#include <numbers>

namespace {

// Paul Kellet's refined pinking filter (music-dsp, 1999): poles and the gains
// of the white noise into each.
constexpr double Poles[6] = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
constexpr double Gains[6] = {0.0555179, 0.0750759, 0.1538520, 0.3104856, 0.5329522, -0.0168980};
constexpr double Direct = 0.5362;
constexpr double Delayed = 0.115926;

/// One step of the filter: \a state holds the six one-pole sums and the
/// delayed white sample. Runs on the audio thread.
double pinkStep(double state[7], double white) noexcept
{
    double sum = Direct * white + state[6];
    for (int i = 0; i < 6; ++i) {
        state[i] = Poles[i] * state[i] + Gains[i] * white;
        sum += state[i];
    }
    state[6] = Delayed * white;
    return sum;
}

// Twelve uniform 16-bit values: mean 12 * 32767.5, variance 65536^2 - 1.
constexpr double WhiteMean = 12 * 32767.5;
const double WhiteScale = 1.0 / std::sqrt(65536.0 * 65536.0 - 1.0) / std::numbers::sqrt2;

} // namespace

NoiseSource::NoiseSource()
{
    // The filter's power gain: the energy of its impulse response, whose
    // slowest pole has fallen below 1e-12 after 30000 samples.
    double state[7] = {};
    double energy = 0.0;
    for (int n = 0; n < 60000; ++n) {
        const double h = pinkStep(state, n == 0 ? 1.0 : 0.0);
        energy += h * h;
    }
    m_pinkGain = 1.0 / std::sqrt(energy);
}

void NoiseSource::restart(std::uint64_t seed) noexcept
{
    m_random.reseed(seed);
    for (double& s : m_state)
        s = 0.0;
}

double NoiseSource::white() noexcept
{
    std::uint64_t sum = 0;
    for (int word = 0; word < 3; ++word) {
        const std::uint64_t bits = m_random.next();
        sum += (bits & 0xFFFF) + ((bits >> 16) & 0xFFFF) + ((bits >> 32) & 0xFFFF) + (bits >> 48);
    }
    return (static_cast<double>(sum) - WhiteMean) * WhiteScale;
}

void NoiseSource::render(double* white, double* pink, int frames) noexcept
{
    for (int i = 0; i < frames; ++i) {
        white[i] = this->white();
        pink[i] = m_pinkGain * pinkStep(m_state, white[i]);
    }
}
