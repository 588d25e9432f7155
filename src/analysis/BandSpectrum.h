// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The finer spectrum of both channels that the octave bands are summed from.

#include "analysis/HannSpectrum.h"
#include "analysis/SampleHistory.h"
#include "analysis/SpectrumAnalyzer.h"

#include <cstdint>
#include <vector>

/// A Hann-windowed FFT of each channel's newest Size frames (1.49 s), with
/// bins of 0.67 Hz, eight times finer than SpectrumAnalyzer's: narrow low
/// bands (the 25 Hz third octave is 5.8 Hz wide) then hold all of a sine's
/// main lobe, which at 5.4 Hz per bin spills over their edges. The powers
/// are scaled as SpectrumAnalyzer's (a sine centred on a bin reads its mean
/// square there, raw units squared) and averaged over buffers by the same
/// rule, with the same setting.
///
/// It keeps a history of its own, of Size frames, and has no spectrum until
/// that history is full (15 buffers after a start or a clear). All storage
/// is taken at construction (about 3 MB); feed() allocates nothing.
class BandSpectrum
{
public:
    /// FFT length.
    static constexpr int Size = 65536;
    /// Bins from DC (0) to the Nyquist frequency (Size / 2), inclusive.
    static constexpr int Bins = Size / 2 + 1;

    BandSpectrum();

    /// Appends \a frames interleaved stereo frames of raw samples to the
    /// history and, once it is full, transforms CH1 and CH2 and adds them
    /// to the averages.
    void feed(const std::int16_t* interleaved, int frames);

    /// Sets the averaging; a change starts the averages afresh.
    void setAveraging(SpectrumAveraging averaging);
    SpectrumAveraging averaging() const { return m_averaging; }

    /// Starts the averages afresh: the next transform is taken as it is.
    void reset();

    /// Forgets every frame and the averages.
    void clear();

    /// Buffers that went into the averages since the last reset: none
    /// while the history is not yet full.
    int buffersAveraged() const { return m_buffers; }

    /// The frequency at the centre of \a bin.
    static double binFrequency(int bin) { return static_cast<double>(bin) * AnalysisFrameRate / Size; }

    /// The averaged mean square of \a channel (0 for CH1, 1 for CH2) in
    /// \a bin, in raw units squared.
    double power(int channel, int bin) const { return m_power[channel][static_cast<std::size_t>(bin)]; }

    /// The Bins averaged powers of \a channel.
    const double* powers(int channel) const { return m_power[channel].data(); }

    const SampleHistory& history() const { return m_history; }

private:
    SampleHistory m_history;
    HannSpectrum m_transform;
    std::vector<double> m_latest; // one channel's powers from the newest transform
    std::vector<double> m_power[2];
    SpectrumAveraging m_averaging = SpectrumAveraging::Off;
    int m_buffers = 0;
};
