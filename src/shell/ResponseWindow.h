// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Frequency response window: the sweep's settings, Measure and Stop,
// the plot of gain and phase with earlier measurements under it, the
// readouts, and the exports.

#include "response/ResponseCurve.h"
#include "response/ResponseOverlays.h"
#include "response/ResponseSession.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class ResponseDevice;
class ResponsePlot;

/// Measures through a ResponseDevice (play the sweep, hand back the input's
/// buffers, report failures) that the program gives it; without one,
/// Measure says that there is no sound output to play on. What the
/// measurement ends with takes the plot's place when it is a message;
/// a response becomes the newest curve, and the one before it an overlay
/// (up to five, each removable). Ctrl+E saves the newest curve as shown
/// (its smoothing) at 1/24-octave points as CSV, Ctrl+S the plot as PNG.
/// Closing the window stops a measurement.
class ResponseWindow : public QWidget {
    Q_OBJECT
public:
    ResponseWindow(ResponseDevice* device, QWidget* parent);
    ~ResponseWindow() override;

    /// The device Measure runs on; null: none. Stops a running measurement.
    void SetDevice(ResponseDevice* device);

    /// Starts a measurement with the settings shown.
    void Measure();
    /// Ends a running measurement.
    void Stop();
    /// The settings as the controls show them.
    ResponseSettings Settings() const;
    /// The newest curve as shown, at 1/24-octave points, as CSV text; empty
    /// when nothing has been measured.
    std::string ShownCsv() const;

    /// Asks for a file name and saves the newest curve there as CSV.
    void SaveCurveAs();
    /// Asks for a file name and saves the plot there as a PNG picture.
    void SavePictureAs();

    bool Measuring() const { return m_session && m_session->measuring(); }
    const ResponseOverlays& Overlays() const { return m_overlays; }

    QDoubleSpinBox* StartBox = nullptr;  ///< Hz
    QDoubleSpinBox* EndBox = nullptr;    ///< Hz
    QDoubleSpinBox* LengthBox = nullptr; ///< s
    QDoubleSpinBox* LevelBox = nullptr;  ///< dBFS
    QComboBox* OutputsBox = nullptr;     ///< Left, Left and Right
    QComboBox* ReferenceBox = nullptr;   ///< the signal sent, CH2
    QComboBox* SmoothingBox = nullptr;   ///< none, 1/3, 1/6, 1/12, 1/24 octave
    QPushButton* MeasureButton = nullptr;
    QPushButton* StopButton = nullptr;
    ResponsePlot* Plot = nullptr;
    QLabel* PeakLabel = nullptr;
    QLabel* HalfPowerLabel = nullptr;
    QLabel* DelayLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    QListWidget* OverlayList = nullptr;
    QPushButton* RemoveOverlayButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Ended();
    void Poll();
    void ShowCurves();
    void ShowReadouts();
    void FillOverlayList();
    void RemoveOverlay();
    void EnableControls();
    ResponseSmoothing Smoothing() const;

    ResponseDevice* m_device = nullptr;
    std::unique_ptr<ResponseSession> m_session;
    QElapsedTimer m_clock;
    QTimer* m_poll = nullptr;
    std::optional<KeptResponse> m_newest;
    ResponseOverlays m_overlays;
    int m_measurements = 0;
    QString m_folder;
};
