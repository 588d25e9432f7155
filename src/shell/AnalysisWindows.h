// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Measurements, Spectrum, Distortion and Spectrogram windows and their
// analyses; the Frequency response window and the device it measures on.

#include <QObject>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class AnalysisCycle;
class LiveInputListener;
class DistortionCycle;
class DistortionWindow;
class MeasurementsWindow;
class ResponseDevice;
class ResponseWindow;
class SpectrogramWindow;
class SpectrumWindow;
class QWidget;
struct CycleResult;
struct PanelState;

/// Feeds the analyses with the buffers the screen shows and keeps the
/// windows up to date: the Measurements and Spectrum windows share one
/// analysis of the newest 8192 frames (and of 65536 for the Spectrum
/// window's octave bands while they are shown), the Distortion window has
/// one of its own of the newest 32768, the Spectrogram window keeps its own
/// columns.
/// An analysis runs only while a window of it is open; while the picture is frozen (or a single shot held) nothing new is
/// fed, so the windows hold still. After any gap in what it was fed (Freeze released, a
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
    /// follow the last one, for the analyses and the live input's listener.
    void InputChanged();

    /// Shows a window (making it the first time), raised over the others.
    void ShowMeasurements();
    void ShowSpectrum();
    void ShowDistortion();
    void ShowSpectrogram();

    MeasurementsWindow* Measurements() const { return m_measurements; }
    SpectrumWindow* Spectrum() const { return m_spectrum; }
    DistortionWindow* Distortion() const { return m_distortion; }
    SpectrogramWindow* Spectrogram() const { return m_spectrogram; }
    const AnalysisCycle& Analysis() const { return *m_analysis; }
    /// The Distortion window's analysis; nullptr until the window is first shown.
    const DistortionCycle* DistortionAnalysis() const { return m_distortionAnalysis.get(); }

    /// The Frequency response window, which measures through \a device
    /// (null until the program has a sound output to play on).
    void ShowResponse();
    void SetResponseDevice(ResponseDevice* device);
    ResponseWindow* Response() const { return m_response; }
    /// What hears the input besides the analyses (the response device's
    /// input side); null: nothing.
    void SetLiveInputListener(LiveInputListener* listener) { m_liveInput = listener; }
    /// Every buffer the input records, whatever the screen does with it,
    /// with the input's count of losses (see LiveInputListener).
    void LiveBuffer(std::span<const std::int16_t> raw, std::uint64_t lostInput);
    /// The input failed: \a why in a sentence.
    void InputFailed(const std::string& why);

private:
    QWidget* m_mainWindow;
    std::unique_ptr<AnalysisCycle> m_analysis;
    std::vector<std::int16_t> m_scratch; // the buffer with disconnected channels silenced
    bool m_fedLastCycle = false;         // the analysis took the last cycle's buffer
    MeasurementsWindow* m_measurements = nullptr;
    SpectrumWindow* m_spectrum = nullptr;
    ResponseDevice* m_responseDevice = nullptr;
    ResponseWindow* m_response = nullptr;
    LiveInputListener* m_liveInput = nullptr;
    std::unique_ptr<DistortionCycle> m_distortionAnalysis;
    DistortionWindow* m_distortion = nullptr;
    bool m_distortionFedLastCycle = false;
    SpectrogramWindow* m_spectrogram = nullptr; // keeps its own analysis
    bool m_spectrogramFedLastCycle = false;
};
