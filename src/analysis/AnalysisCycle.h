// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the Measurements and Spectrum windows show, brought up to date
// once per captured buffer.

#include "analysis/ChannelMeasurement.h"
#include "analysis/LevelScale.h"
#include "analysis/MeasurementTexts.h"
#include "analysis/SampleHistory.h"
#include "analysis/SignalMeter.h"
#include "analysis/SpectrumAnalyzer.h"
#include "analysis/SpectrumPeak.h"
#include "analysis/SpectrumPeakTexts.h"

#include <cstdint>

/// The analysis of the capture: the history of both channels, the
/// measurements of CH1, CH2 and CH1 - CH2 with their texts, and the spectra
/// of CH1 and CH2 with their peaks. feed() runs once per buffer and
/// allocates nothing; while the picture is frozen the caller stops feeding
/// and every result holds still. All storage is taken at construction.
class AnalysisCycle
{
public:
    AnalysisCycle();

    /// Takes one buffer of \a frames interleaved stereo frames of raw
    /// samples and brings every result up to date.
    void feed(const std::int16_t* interleaved, int frames);

    /// Sets the calibration factor (calibrated units per raw unit) and
    /// re-measures the history held, without feeding it anew.
    void setCalFactor(double calFactor);
    double calFactor() const { return m_calFactor; }

    /// Sets the scale of the peak readouts (the spectrum itself is read in
    /// either scale through spectrum()).
    void setLevelScale(LevelScale scale);
    LevelScale levelScale() const { return m_levelScale; }

    /// Sets the spectrum's averaging; a change starts it afresh.
    void setAveraging(SpectrumAveraging averaging) { m_spectrum.setAveraging(averaging); }

    /// Starts the spectrum's averages afresh.
    void resetAveraging() { m_spectrum.reset(); }

    /// Forgets all input: empty history, no measurements, no spectrum.
    void clear();

    /// The measurement of \a signal (CH1, CH2 or CH1 - CH2).
    const ChannelMeasurement& measurement(SampleHistory::Signal signal) const { return m_measurements[signal]; }

    /// The readout texts of \a signal.
    const MeasurementTexts& texts(SampleHistory::Signal signal) const { return m_texts[signal]; }

    /// The spectrum peak of \a channel (0 for CH1, 1 for CH2) in levelScale().
    const SpectrumPeak& peak(int channel) const { return m_peaks[channel]; }

    /// The readout texts of that peak.
    const SpectrumPeakTexts& peakTexts(int channel) const { return m_peakTexts[channel]; }

    const SampleHistory& history() const { return m_history; }
    const SpectrumAnalyzer& spectrum() const { return m_spectrum; }

private:
    void measure();
    void findPeaks();

    SampleHistory m_history;
    SignalMeter m_meter;
    SpectrumAnalyzer m_spectrum;
    ChannelMeasurement m_measurements[3];
    MeasurementTexts m_texts[3];
    SpectrumPeak m_peaks[2];
    SpectrumPeakTexts m_peakTexts[2];
    double m_calFactor = 1.0;
    LevelScale m_levelScale = LevelScale::Dbv;
};
