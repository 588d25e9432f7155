// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/HannSpectrum.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>

HannSpectrum::HannSpectrum(int size)
    : m_size(size)
    , m_window(static_cast<std::size_t>(size))
{
    m_input = static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(m_size)));
    m_output = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(bins())));
    m_plan = fftw_plan_dft_r2c_1d(m_size, m_input, reinterpret_cast<fftw_complex*>(m_output), FFTW_ESTIMATE);
    // The periodic Hann window: its samples add up to exactly size / 2.
    for (int n = 0; n < m_size; ++n)
        m_window[static_cast<std::size_t>(n)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / m_size);
}

HannSpectrum::~HannSpectrum()
{
    fftw_destroy_plan(m_plan);
    fftw_free(m_output);
    fftw_free(m_input);
}

void HannSpectrum::transform(const float* first, int firstCount, const float* second, double* power)
{
    const double* window = m_window.data();
    for (int n = 0; n < firstCount; ++n)
        m_input[n] = window[n] * first[n];
    for (int n = firstCount; n < m_size; ++n)
        m_input[n] = window[n] * second[n - firstCount];
    fftw_execute(m_plan);
    // A sine of amplitude A centred on bin k gives |X_k| = A * size / 4, and
    // its mean square is A^2 / 2: scale |X_k|^2 by 8 / size^2. DC and
    // Nyquist have no mirror image in the other half: 4 / size^2.
    const double size = m_size;
    const double scale = 8.0 / (size * size);
    const int last = bins() - 1;
    for (int k = 0; k <= last; ++k) {
        const double re = m_output[2 * k];
        const double im = m_output[2 * k + 1];
        power[k] = scale * (re * re + im * im);
    }
    power[0] *= 0.5;
    power[last] *= 0.5;
}
