// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/MinimumPhase.h"

#include "response/RealFft.h"

void MinimumPhase(RealFft& fft, const double* logMagnitude, double* phase)
{
    const std::size_t size = fft.size();
    const std::size_t bins = fft.bins();
    std::complex<double>* spectrum = fft.spectrum();
    for (std::size_t k = 0; k < bins; ++k)
        spectrum[k] = logMagnitude[k];
    fft.inverse();
    // The real cepstrum is even; the minimum-phase one is causal: twice the
    // positive times, the ends once, nothing at negative times. The
    // inverse transform's factor size() is taken out here.
    double* cepstrum = fft.values();
    const double scale = 1.0 / static_cast<double>(size);
    cepstrum[0] *= scale;
    for (std::size_t n = 1; n < size; ++n) {
        if (2 * n < size)
            cepstrum[n] *= 2.0 * scale;
        else if (2 * n == size)
            cepstrum[n] *= scale;
        else
            cepstrum[n] = 0.0;
    }
    fft.forward();
    for (std::size_t k = 0; k < bins; ++k)
        phase[k] = spectrum[k].imag();
}
