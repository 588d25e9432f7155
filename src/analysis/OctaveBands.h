// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Octave, third-octave and sixth-octave bands over the spectrum.

#include "analysis/OctaveBand.h"

#include <vector>

class BandSpectrum;
class SpectrumAnalyzer;

/// The 1/b-octave bands of IEC 61260-1 in their base-10 form (octave ratio
/// G = 10^(3/10), reference 1 kHz) whose exact mid-band frequency lies in
/// the audio band (19.9 Hz to 20 kHz): for odd b the mid-bands are
/// 1000 * G^(x/b) Hz, for even b 1000 * G^((2x+1)/(2b)) Hz, the edges lie a
/// factor G^(1/(2b)) below and above. b = 1 gives 10 bands (31.5 Hz to
/// 16 kHz), b = 3 gives 31 (20 Hz to 20 kHz), b = 6 gives 60 (21.1 Hz to
/// 18.8 kHz).
///
/// A band's power is the power of a spectrum's bins summed over it: a bin
/// counts for the part of its width (one bin, centred on it) that lies
/// inside the band, so that a bin on an edge is shared by the two bands in
/// proportion. The sum is divided by the Hann window's noise bandwidth, so
/// that a band reads the mean square of a noise in it, and of a sine whose
/// spread over the bins lies inside it. The bands are summed over either
/// spectrum: BandSpectrum's bins of 0.67 Hz hold a sine at the centre of
/// every band, SpectrumAnalyzer's of 5.4 Hz only in bands some bins wide.
/// The top band of 1/3 octaves ends at the Nyquist frequency, 22.05 kHz,
/// short of its upper edge.
class OctaveBands
{
public:
    /// The octave ratio G.
    static constexpr double OctaveRatio = 1.9952623149688795;

    /// The bands of 1/\a fraction octave (1, 3 or 6).
    explicit OctaveBands(int fraction);

    int fraction() const { return m_fraction; }
    const std::vector<OctaveBand>& bands() const { return m_bands; }
    int count() const { return static_cast<int>(m_bands.size()); }

    /// The mean square of \a band, in the units of \a binPower: the powers
    /// of the spectrum's SpectrumAnalyzer::Bins bins, scaled as
    /// SpectrumAnalyzer's.
    double power(int band, const double* binPower) const;

    /// The same over the BandSpectrum::Bins bins of a BandSpectrum.
    double finePower(int band, const double* binPower) const;

    /// The mean square of every band of \a channel of \a spectrum (raw units
    /// squared) into \a out (count() values).
    void powers(const SpectrumAnalyzer& spectrum, int channel, double* out) const;

    /// The same over the finer spectrum of the bands.
    void powers(const BandSpectrum& spectrum, int channel, double* out) const;

private:
    // The bins a band spans, and the shares of its first and last bin.
    struct Span
    {
        int first = 0;
        int last = -1;
        double firstShare = 0.0;
        double lastShare = 0.0;
    };
    static Span span(const OctaveBand& band, double binHz, int bins);
    template <typename BinPower>
    static double sum(const Span& span, BinPower binPower);

    int m_fraction;
    std::vector<OctaveBand> m_bands;
    std::vector<Span> m_spans;     // over SpectrumAnalyzer's bins
    std::vector<Span> m_fineSpans; // over BandSpectrum's bins
};
