// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The newest frames of both channels, oldest first, as raw samples.

#include "analysis/AnalysisConstants.h"

#include <cstdint>
#include <vector>

/// Keeps the newest frames of CH1, CH2 and their raw difference CH1 - CH2
/// (AnalysisHistoryFrames of them unless told otherwise), fed one
/// interleaved stereo buffer at a time. The arrays are linear (oldest frame
/// at index 0), so that an analysis reads them without wrapping. All
/// storage is taken at construction.
class SampleHistory
{
public:
    /// Signals the history keeps.
    enum Signal { Ch1 = 0, Ch2 = 1, Difference = 2 };

    /// An empty history of \a frames frames: no frame valid, all samples zero.
    explicit SampleHistory(int frames = AnalysisHistoryFrames);

    /// The number of frames it keeps.
    int frames() const { return m_frames; }

    /// Appends \a frames interleaved stereo frames of raw samples (even
    /// index CH1, odd index CH2), dropping the oldest. A buffer longer than
    /// the history leaves only its newest frames. Allocates nothing.
    void feed(const std::int16_t* interleaved, int frames);

    /// Forgets every frame: the history is empty again.
    void clear();

    /// The frames() samples of \a signal, oldest first. Only the newest
    /// validFrames() of them have been fed; the others are zero.
    const float* samples(Signal signal) const { return m_samples[signal].data(); }

    /// How many of the newest frames have been fed (at most the history's length).
    int validFrames() const { return m_validFrames; }

private:
    int m_frames;
    std::vector<float> m_samples[3];
    int m_validFrames = 0;
};
