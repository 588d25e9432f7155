// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrogram of one channel: a spectrum every 2048 frames, kept for the
// last 30 seconds.

#include "analysis/AnalysisConstants.h"
#include "analysis/HannSpectrum.h"

#include <cstdint>
#include <vector>

/// Turns the stream of one channel (CH1 or CH2) into columns: the
/// Hann-windowed spectrum of 8192 frames, a new one each time 2048 more
/// frames have come (75 % overlap, about 21.5 columns a second). The first
/// column comes once 8192 frames are there. Buffers of any length may be
/// fed; the columns are the same however the stream is cut.
///
/// Each column holds the level of every bin in hundredths of a dB, as
/// dBFS (0 dBFS: the RMS of a full-scale sine), at least AnalysisFloorDb.
/// The newest MaxColumns columns (30 s) are kept. All storage is taken at
/// construction; feed() allocates nothing.
class Spectrogram
{
public:
    static constexpr int Size = 8192;
    static constexpr int Hop = 2048;
    static constexpr int Bins = Size / 2 + 1;
    /// Seconds of columns kept.
    static constexpr int HeldSeconds = 30;
    /// Columns kept: enough to cover HeldSeconds.
    static constexpr int MaxColumns = (HeldSeconds * AnalysisFrameRate + Hop - 1) / Hop;
    /// The time from one column to the next.
    static constexpr double ColumnSeconds = static_cast<double>(Hop) / AnalysisFrameRate;
    /// The step of the stored levels.
    static constexpr double LevelStepDb = 0.01;

    Spectrogram();

    /// The channel analysed: 0 for CH1, 1 for CH2. A change clears.
    void setChannel(int channel);
    int channel() const { return m_channel; }

    /// Takes \a frames interleaved stereo frames of raw samples (even index
    /// CH1, odd index CH2) and makes every column that falls due in them.
    void feed(const std::int16_t* interleaved, int frames);

    /// The stream goes on after a gap (a held picture, another input): the
    /// frames not yet in a column are forgotten, so that no column spans
    /// the gap; the next comes once 8192 new frames are there.
    void restart();

    /// Forgets every frame and column.
    void clear();

    /// Columns made since the last clear (or channel change).
    long long columnsMade() const { return m_columnsMade; }

    /// Columns kept: at most MaxColumns.
    int columnsHeld() const;

    /// The levels of a kept column, \a age 0 the newest, Bins values in
    /// hundredths of a dBFS.
    const std::int16_t* column(int age) const;

    /// The level of \a bin in the kept column \a age, in dBFS.
    double levelDb(int age, int bin) const { return column(age)[bin] * LevelStepDb; }

    /// The frequency at the centre of \a bin.
    static double binFrequency(int bin) { return static_cast<double>(bin) * AnalysisFrameRate / Size; }

private:
    void makeColumn();

    HannSpectrum m_transform;
    std::vector<float> m_frames;  // ring of the newest Size frames of the channel
    int m_write = 0;              // where the next frame goes: the oldest one
    int m_untilColumn = Size;     // frames still to come before the next column
    std::vector<double> m_power;  // one column's bin powers
    std::vector<std::int16_t> m_levels; // MaxColumns columns of Bins levels
    int m_newest = -1;            // slot of the newest column
    long long m_columnsMade = 0;
    int m_channel = 0;
};
