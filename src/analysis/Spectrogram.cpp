// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Spectrogram.h"

#include "analysis/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>

// Picks one channel out of interleaved stereo into a ring of Size frames, and turns that ring into
// a column of levels whenever m_untilColumn has run down to zero. feed() drives this and calls
// makeColumn(), which writes into a second ring of MaxColumns slots, overwriting the oldest once
// full. column() reads that ring back by age, counted from m_newest.
Spectrogram::Spectrogram()
    : m_transform(Size)
    , m_frames(Size, 0.0f)
    , m_power(Bins, 0.0)
    , m_levels(static_cast<std::size_t>(MaxColumns) * Bins, 0)
{
}

void Spectrogram::setChannel(int channel)
{
    if (channel == m_channel)
        return;
    m_channel = channel;
    clear();
}

void Spectrogram::feed(const std::int16_t* interleaved, int frames)
{
    const std::int16_t* samples = interleaved + m_channel;
    while (frames > 0) {
        // Stops at the next due column, so the cut of the buffers does not matter: with 500 frames
        // to go and 1200 fed, 500 complete a column and 700 follow, leaving 1348.
        const int take = std::min(frames, m_untilColumn);
        for (int f = 0; f < take; ++f) {
            m_frames[static_cast<std::size_t>(m_write)] = static_cast<float>(samples[2 * f]);
            m_write = m_write + 1 == Size ? 0 : m_write + 1;
        }
        samples += 2 * take;
        frames -= take;
        m_untilColumn -= take;
        if (m_untilColumn == 0) {
            makeColumn();
            m_untilColumn = Hop;
        }
    }
}

void Spectrogram::makeColumn()
{
    // The ring from its oldest frame on: m_write to the end, then the start.
    m_transform.transform(m_frames.data() + m_write, Size - m_write, m_frames.data(), m_power.data());
    m_newest = m_newest + 1 == MaxColumns ? 0 : m_newest + 1;
    std::int16_t* levels = m_levels.data() + static_cast<std::size_t>(m_newest) * Bins;
    for (int k = 0; k < Bins; ++k) {
        const double db = SpectrumAnalyzer::toDb(m_power[static_cast<std::size_t>(k)], LevelScale::Dbfs, 1.0);
        // Levels lie between AnalysisFloorDb and about +6 dBFS: well inside
        // the range of hundredths of a dB in 16 bits.
        levels[k] = static_cast<std::int16_t>(std::lround(db / LevelStepDb));
    }
    ++m_columnsMade;
}

void Spectrogram::restart()
{
    // By the time Size new frames have come, every older one is overwritten, so m_write can stay
    // put.
    m_untilColumn = Size;
}

void Spectrogram::clear()
{
    restart();
    std::fill(m_frames.begin(), m_frames.end(), 0.0f);
    m_write = 0;
    m_newest = -1;
    m_columnsMade = 0;
}

int Spectrogram::columnsHeld() const
{
    return static_cast<int>(std::min<long long>(m_columnsMade, MaxColumns));
}

const std::int16_t* Spectrogram::column(int age) const
{
    // Adding MaxColumns keeps the dividend from going negative: newest slot 3 and age 5 give slot
    // MaxColumns - 2.
    const int slot = (m_newest - age % MaxColumns + MaxColumns) % MaxColumns;
    return m_levels.data() + static_cast<std::size_t>(slot) * Bins;
}
