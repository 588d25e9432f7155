// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/AnalysisCycle.h"

#include "analysis/AnalysisConstants.h"
#include "analysis/OctaveBands.h"

namespace {

// Reserves room for the longest text a readout may hold, so that later
// updates stay in the strings' own storage.
void reserveTexts(MeasurementTexts& texts)
{
    for (std::string* text : {&texts.frequency, &texts.period, &texts.rmsAc, &texts.rmsTotal, &texts.mean,
                              &texts.peakToPeak})
        text->reserve(32);
}

} // namespace

// Measuring and peak finding run once on the empty history, so every result and text is set before
// the first feed().
AnalysisCycle::AnalysisCycle()
    : m_meter(AnalysisHistoryFrames)
{
    for (auto& texts : m_texts)
        reserveTexts(texts);
    for (auto& texts : m_peakTexts) {
        texts.frequency.reserve(32);
        texts.level.reserve(32);
    }
    measure();
    findPeaks();
}

void AnalysisCycle::feed(const std::int16_t* interleaved, int frames)
{
    if (frames <= 0)
        return;
    // The history comes first because measure() and the spectrum both read it, and findPeaks() has
    // to follow the spectrum's update. The band spectrum keeps its own history, so it takes the
    // raw buffer instead.
    m_history.feed(interleaved, frames);
    measure();
    m_spectrum.update(m_history);
    findPeaks();
    if (m_bandsShown)
        m_bandSpectrum->feed(interleaved, frames);
}

void AnalysisCycle::setAveraging(SpectrumAveraging averaging)
{
    m_spectrum.setAveraging(averaging);
    if (m_bandSpectrum)
        m_bandSpectrum->setAveraging(averaging);
}

void AnalysisCycle::resetAveraging()
{
    m_spectrum.reset();
    if (m_bandSpectrum)
        m_bandSpectrum->reset();
}

void AnalysisCycle::setBandsShown(bool shown)
{
    // Repeating the current state must not wipe a running average. As the flag starts false, the
    // first call to get past here creates the band spectrum, which is why feed() and bandsFine()
    // can use the pointer without a null check whenever the flag is set.
    if (shown == m_bandsShown)
        return;
    m_bandsShown = shown;
    if (!m_bandSpectrum) {
        m_bandSpectrum = std::make_unique<BandSpectrum>();
        // Takes over the setting chosen before this object existed, which setAveraging() could not
        // pass on.
        m_bandSpectrum->setAveraging(m_spectrum.averaging());
    }
    // Runs on hiding and on showing: buffers missed while hidden would otherwise leave a gap
    // inside the history.
    m_bandSpectrum->clear();
}

void AnalysisCycle::bandPowers(const OctaveBands& bands, int channel, double* out) const
{
    if (bandsFine())
        bands.powers(*m_bandSpectrum, channel, out);
    else
        bands.powers(m_spectrum, channel, out);
}

void AnalysisCycle::setCalFactor(double calFactor)
{
    // The history stays in raw units, so only the conversion is redone and the spectrum's averages
    // carry on.
    m_calFactor = calFactor;
    measure();
    findPeaks();
}

void AnalysisCycle::setLevelScale(LevelScale scale)
{
    m_levelScale = scale;
    findPeaks();
}

void AnalysisCycle::clear()
{
    m_history.clear();
    m_spectrum.reset();
    if (m_bandSpectrum)
        m_bandSpectrum->clear();
    measure();
    findPeaks();
}

void AnalysisCycle::measure()
{
    const int valid = m_history.validFrames();
    // Valid frames sit at the end of the history, and the unfilled start is left out. After one
    // buffer of 4410 frames, 8192 - 4410 = 3782 samples are skipped.
    const int skipped = AnalysisHistoryFrames - valid;
    // Calibrated units read with the inverted sign: -v / 124 mV.
    const double mvPerUnit = -m_calFactor / AnalysisUnitsPerMv;
    for (auto signal : {SampleHistory::Ch1, SampleHistory::Ch2, SampleHistory::Difference}) {
        m_measurements[signal] = m_meter.measure(m_history.samples(signal) + skipped, valid, mvPerUnit);
        m_texts[signal].set(m_measurements[signal]);
    }
}

void AnalysisCycle::findPeaks()
{
    for (int channel = 0; channel < 2; ++channel) {
        // With no buffer averaged there is no peak to look for, so a default one replaces any
        // earlier result.
        if (m_spectrum.buffersAveraged() > 0)
            m_peaks[channel] = m_spectrum.peak(channel, m_levelScale, m_calFactor);
        else
            m_peaks[channel] = SpectrumPeak();
        m_peakTexts[channel].set(m_peaks[channel], m_levelScale);
    }
}
