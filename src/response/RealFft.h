// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real FFT of one length, both ways, planned once with FFTW.

#include <complex>
#include <cstddef>

struct fftw_plan_s;

/// The forward transform of size() real values into bins() complex ones
/// and the inverse, each planned at construction (FFTW_ESTIMATE). FFTW's
/// planner is not thread-safe: make and destroy these on the window thread.
/// Neither transform allocates.
class RealFft
{
public:
    /// A transform of \a size values (at least 2).
    explicit RealFft(std::size_t size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return m_size; }
    /// Bins from 0 Hz to the Nyquist frequency: size() / 2 + 1.
    std::size_t bins() const { return m_size / 2 + 1; }

    /// The size() real values the forward transform reads and the inverse writes.
    double* values() { return m_values; }
    const double* values() const { return m_values; }
    /// The bins() complex values the forward transform writes and the inverse reads.
    std::complex<double>* spectrum() { return m_spectrum; }
    const std::complex<double>* spectrum() const { return m_spectrum; }

    /// values() into spectrum(), unscaled.
    void forward();
    /// spectrum() into values(), unscaled (size() times the original);
    /// spectrum() is overwritten.
    void inverse();

    /// The smallest power of two of at least \a frames (and 2): with plans
    /// made by estimate, FFTW transforms these fastest.
    static std::size_t PowerOfTwo(std::size_t frames);

private:
    std::size_t m_size;
    double* m_values = nullptr;
    std::complex<double>* m_spectrum = nullptr;
    fftw_plan_s* m_forward = nullptr;
    fftw_plan_s* m_inverse = nullptr;
};
