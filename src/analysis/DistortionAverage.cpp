// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DistortionAverage.h"

#include <algorithm>
#include <cmath>

// Collects sums record by record and divides them only when result() is called, so records can be
// added after reading a result. Separate counts are kept for all records, those with a fundamental
// and those holding each harmonic, and each sum is divided by the count of the records that fed
// it.
void DistortionAverage::add(const DistortionFigures& figures)
{
    if (!figures.measured)
        return;
    ++m_records;
    // RMS values are averaged as squares: 3 and 4 give sqrt((9 + 16) / 2), about 3.54, not 3.5.
    m_meanSquare += figures.rms * figures.rms;
    m_peak = std::max(m_peak, figures.peak);
    if (!figures.available)
        return;
    ++m_withFundamental;
    m_frequency += figures.frequencyHz;
    m_fundamental += figures.fundamentalPower;
    m_residual += figures.residualPower;
    m_noise += figures.noisePower;
    if (figures.thdAvailable)
        ++m_withThd;
    for (int h = 0; h < DistortionFigures::Harmonics; ++h) {
        const HarmonicFigure& harmonic = figures.harmonics[static_cast<std::size_t>(h)];
        if (!harmonic.available)
            continue;
        ++m_harmonicRecords[h];
        m_harmonicPower[h] += harmonic.power;
        m_harmonicFrequency[h] += harmonic.frequencyHz;
    }
}

DistortionFigures DistortionAverage::result() const
{
    DistortionFigures figures;
    if (m_records == 0)
        return figures;
    figures.measured = true;
    figures.rms = std::sqrt(m_meanSquare / m_records);
    figures.peak = m_peak;
    if (m_withFundamental == 0)
        return figures;
    const double records = m_withFundamental;
    figures.available = true;
    figures.frequencyHz = m_frequency / records;
    figures.fundamentalPower = m_fundamental / records;
    figures.residualPower = m_residual / records;
    figures.noisePower = m_noise / records;
    figures.thdAvailable = m_withThd > 0;
    for (int h = 0; h < DistortionFigures::Harmonics; ++h) {
        if (m_harmonicRecords[h] == 0)
            continue;
        HarmonicFigure& harmonic = figures.harmonics[static_cast<std::size_t>(h)];
        harmonic.available = true;
        harmonic.frequencyHz = m_harmonicFrequency[h] / m_harmonicRecords[h];
        // Divided by this harmonic's own count: a power of 4 in one of two records stays 4, since
        // a record lacking the harmonic says nothing about its level.
        harmonic.power = m_harmonicPower[h] / m_harmonicRecords[h];
        // Summed from the averages, so the total always matches the harmonics listed.
        figures.harmonicsPower += harmonic.power;
    }
    return figures;
}
