// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/RealFft.h"

#include <fftw3.h>

#include <algorithm>

// Owns two buffers and the two FFTW plans bound to them; callers fill one buffer in place, run a
// transform and read the other.
RealFft::RealFft(std::size_t size) : m_size(std::max<std::size_t>(2, size))
{
    m_values = static_cast<double*>(fftw_malloc(sizeof(double) * m_size));
    m_spectrum = static_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * bins()));
    auto* spectrum = reinterpret_cast<fftw_complex*>(m_spectrum);
    const int n = static_cast<int>(m_size);
    // The plans keep these addresses, so the buffers must stay where they are for the object's
    // life.
    m_forward = fftw_plan_dft_r2c_1d(n, m_values, spectrum, FFTW_ESTIMATE);
    m_inverse = fftw_plan_dft_c2r_1d(n, spectrum, m_values, FFTW_ESTIMATE);
    std::fill(m_values, m_values + m_size, 0.0);
    std::fill(m_spectrum, m_spectrum + bins(), std::complex<double>());
}

RealFft::~RealFft()
{
    fftw_destroy_plan(m_inverse);
    fftw_destroy_plan(m_forward);
    fftw_free(m_spectrum);
    fftw_free(m_values);
}

void RealFft::forward()
{
    fftw_execute(m_forward);
}

void RealFft::inverse()
{
    fftw_execute(m_inverse);
}

std::size_t RealFft::PowerOfTwo(std::size_t frames)
{
    std::size_t size = 2;
    // 1000 gives 1024, and 1024 stays 1024.
    while (size < frames)
        size *= 2;
    return size;
}
