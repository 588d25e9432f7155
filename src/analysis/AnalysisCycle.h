// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the Measurements and Spectrum windows show, brought up to date
// once per captured buffer.

#include "analysis/BandSpectrum.h"
#include "analysis/ChannelMeasurement.h"
#include "analysis/LevelScale.h"
#include "analysis/MeasurementTexts.h"
#include "analysis/SampleHistory.h"
#include "analysis/SignalMeter.h"
#include "analysis/SpectrumAnalyzer.h"
#include "analysis/SpectrumPeak.h"
#include "analysis/SpectrumPeakTexts.h"

#include <cstdint>
#include <memory>

class OctaveBands;

/// The analysis of the capture: the history of both channels, the
/// measurements of CH1, CH2 and CH1 - CH2 with their texts, the spectra of
/// CH1 and CH2 with their peaks, and while octave bands are shown the finer
/// spectrum they are summed from. feed() runs once per buffer and allocates
/// nothing; while the picture is frozen the caller stops feeding and every
/// result holds still. All storage is taken at construction, the finer
/// spectrum's when bands are first shown.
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

    /// Sets the spectra's averaging; a change starts them afresh.
    void setAveraging(SpectrumAveraging averaging);

    /// Starts the spectra's averages afresh.
    void resetAveraging();

    /// Whether octave bands are shown. Only then is the finer spectrum of the
    /// bands fed; hidden, it forgets what it held, so that shown again it
    /// starts afresh.
    void setBandsShown(bool shown);
    bool bandsShown() const { return m_bandsShown; }

    /// The mean square of every band of \a bands in \a channel (raw units
    /// squared) into \a out (bands.count() values): summed over the finer
    /// spectrum once it has one (from 1.49 s after bands were shown or the
    /// input cleared), over the spectrum before that.
    void bandPowers(const OctaveBands& bands, int channel, double* out) const;

    /// Whether bandPowers() reads the finer spectrum.
    bool bandsFine() const { return m_bandsShown && m_bandSpectrum->buffersAveraged() > 0; }

    /// Forgets all input: empty histories, no measurements, no spectra.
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
    /// The finer spectrum of the bands; nullptr until bands are first shown.
    const BandSpectrum* bandSpectrum() const { return m_bandSpectrum.get(); }

private:
    void measure();
    void findPeaks();

    SampleHistory m_history;
    SignalMeter m_meter;
    SpectrumAnalyzer m_spectrum;
    std::unique_ptr<BandSpectrum> m_bandSpectrum;
    bool m_bandsShown = false;
    ChannelMeasurement m_measurements[3];
    MeasurementTexts m_texts[3];
    SpectrumPeak m_peaks[2];
    SpectrumPeakTexts m_peakTexts[2];
    double m_calFactor = 1.0;
    LevelScale m_levelScale = LevelScale::Dbv;
};
