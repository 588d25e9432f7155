// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The distortion figures of several records of one channel taken together.

#include "analysis/DistortionFigures.h"

/// Averages the figures of consecutive records of one channel as one long
/// record would read: the powers (fundamental, residual, noise, each
/// harmonic) are averaged, and every ratio follows from the averages. The
/// frequency is the mean over the records with a fundamental, the RMS is
/// taken over all records, the peak is the highest. Records without a
/// fundamental count for the RMS and the peak only; there is a fundamental
/// when any record had one.
class DistortionAverage
{
public:
    void add(const DistortionFigures& figures);

    /// The figures of all records added; not measured when there were none.
    DistortionFigures result() const;

    /// Records added, and those of them with a fundamental.
    int records() const { return m_records; }
    int withFundamental() const { return m_withFundamental; }

private:
    int m_records = 0;
    int m_withFundamental = 0;
    int m_withThd = 0;
    double m_meanSquare = 0.0;
    double m_peak = 0.0;
    double m_frequency = 0.0;
    double m_fundamental = 0.0;
    double m_residual = 0.0;
    double m_noise = 0.0;
    double m_harmonicPower[DistortionFigures::Harmonics] = {};
    double m_harmonicFrequency[DistortionFigures::Harmonics] = {};
    int m_harmonicRecords[DistortionFigures::Harmonics] = {};
};
