// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Measurements and Spectrum windows and the analysis they share.

#include <QObject>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class AnalysisCycle;
class MeasurementsWindow;
class SpectrumWindow;
class QWidget;
struct CycleResult;
struct PanelState;

/// Feeds the analysis with the buffers the screen shows and keeps both
/// windows up to date. The analysis runs only while a window is open; while
/// the picture is frozen (or a single shot held) nothing new is fed, so both
/// windows hold still. After any gap in what it was fed (Freeze released, a
/// single shot armed again, the windows closed meanwhile, another input) it
/// starts afresh, so that no measurement spans a join of old and new
/// samples. A child of the main window.
class AnalysisWindows : public QObject {
    Q_OBJECT
public:
    explicit AnalysisWindows(QWidget* mainWindow);
    ~AnalysisWindows() override;

    /// After each buffer cycle: \a raw is the cycle's buffer (empty without a
    /// recorder), \a result what the cycle did, \a panel its settings,
    /// \a calFactor the factor in use.
    void AfterCycle(std::span<const std::int16_t> raw, const CycleResult& result, const PanelState& panel,
                    double calFactor);

    /// The input changed (or was opened again): the next buffer does not
    /// follow the last one.
    void InputChanged();

    /// Shows a window (making it the first time), raised over the others.
    void ShowMeasurements();
    void ShowSpectrum();

    MeasurementsWindow* Measurements() const { return m_measurements; }
    SpectrumWindow* Spectrum() const { return m_spectrum; }
    const AnalysisCycle& Analysis() const { return *m_analysis; }

private:
    QWidget* m_mainWindow;
    std::unique_ptr<AnalysisCycle> m_analysis;
    std::vector<std::int16_t> m_scratch; // the buffer with disconnected channels silenced
    bool m_fedLastCycle = false;         // the analysis took the last cycle's buffer
    MeasurementsWindow* m_measurements = nullptr;
    SpectrumWindow* m_spectrum = nullptr;
};
