// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Measurements and Spectrum windows and the analysis they share; the
// Frequency response window and the device it measures on.

#include <QObject>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class AnalysisCycle;
class MeasurementsWindow;
class ResponseDevice;
class ResponseWindow;
class SpectrogramWindow;
class SpectrumWindow;
class QWidget;
struct CycleResult;
struct PanelState;

/// Feeds the analysis with the buffers the screen shows and keeps both
/// windows up to date. The analysis runs only while a window is open; while
/// the picture is frozen (or a single shot held) nothing new is fed, so both
/// windows hold still. A child of the main window.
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

    /// Shows a window (making it the first time), raised over the others.
    void ShowMeasurements();
    void ShowSpectrum();
    void ShowSpectrogram();

    MeasurementsWindow* Measurements() const { return m_measurements; }
    SpectrumWindow* Spectrum() const { return m_spectrum; }
    SpectrogramWindow* Spectrogram() const { return m_spectrogram; }
    const AnalysisCycle& Analysis() const { return *m_analysis; }

    /// The Frequency response window, which measures through \a device
    /// (null until the program has a sound output to play on).
    void ShowResponse();
    void SetResponseDevice(ResponseDevice* device);
    ResponseWindow* Response() const { return m_response; }

private:
    QWidget* m_mainWindow;
    std::unique_ptr<AnalysisCycle> m_analysis;
    std::vector<std::int16_t> m_scratch; // the buffer with disconnected channels silenced
    MeasurementsWindow* m_measurements = nullptr;
    SpectrumWindow* m_spectrum = nullptr;
    ResponseDevice* m_responseDevice = nullptr;
    ResponseWindow* m_response = nullptr;
    SpectrogramWindow* m_spectrogram = nullptr; // keeps its own analysis
};
