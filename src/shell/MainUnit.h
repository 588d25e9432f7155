// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the screen, the control panel and the readouts. It owns
// the recorder and conducts the subsystems; the work itself is done by the
// capture, cycle, display and calibration code it calls.

#include "capture/WaveApi.h"
#include "cycle/BufferCycle.h"
#include "cycle/PanelState.h"
#include "display/RasterCanvas.h"
#include "shell/CalibrationSession.h"
#include "shell/Globals.h"
#include "shell/InputNotice.h"
#include "shell/InputRegain.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AnalysisWindows;
class Exporter;
class FastRefresh;
class GeneratorOutput;
class InputChoice;
class InputRecording;
class MainMenu;
class QCheckBox;
class QMenuBar;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class TCheckBox;
class TImageControl;
class TRadioGroup;
class TWaveIn;

/// The name of the calibration file, in the working directory.
inline const QString CalibrationFileName = QStringLiteral("Ostrel.cal");
/// The help file the Help buttons open.
inline const QString HelpFileName = QStringLiteral("Ostrel.hlp");

/// Returns \a word with one character per line, lines ending in CR LF.
QString VerticalText(const QString& word);

class TMainForm : public QWidget {
    Q_OBJECT
public:
    /// The panel's size; the menu bar stands above it.
    static constexpr int ClientWidth = 722;
    static constexpr int ClientHeight = 556;

    /// When the sound input is opened.
    enum class CaptureStart {
        AtCreation, ///< at the end of the window's creation
        WhenShown,  ///< once the window has been painted, saying so meanwhile
    };

    explicit TMainForm(QWidget* parent = nullptr, CaptureStart start = CaptureStart::AtCreation);
    ~TMainForm() override;

    /// Opens and starts the sound input, once; a window made to start
    /// capture when shown calls it after its first painting.
    void BeginCapture();

    /// The recorder, or nullptr before OpenCapture and after StopCapture.
    TWaveIn* WaveIn() const { return m_waveIn.get(); }

    void OpenCapture(std::int32_t rate, std::int32_t bytes);
    void StartCapture();
    void StopCapture();

    /// One buffer cycle for the full buffer \a header (a 20 ms piece in the
    /// fast refresh); nullptr (a buffer of a device or recorder that is gone)
    /// runs the cycle without samples.
    void BufferFull(WAVEHDR* header);

    /// The capture failures shown over the screen since the last buffer.
    QString CaptureNotice() const;

    /// For a session that starts on an input with a factor of its own (the
    /// built-in signal: 1.0; a recording made by Ostrel: the factor in its
    /// comment): \a inputFactor from now on, and the calibration file is
    /// left as it was at the close unless the session goes over to an input
    /// at the session's own factor.
    void IgnoreCalibrationFile(double inputFactor = 1.0);

    /// The input choice the Input menu changes, the lost input is tried
    /// again on, and the calibration rules follow.
    void SetInputChoice(InputChoice* choice);
    InputChoice* Input() const { return m_input; }
    /// Changes the input: \a change installs the new one, or returns why it
    /// cannot (then that is shown over the screen and the old input goes
    /// on). The recorder is stopped and opened again on the new input; the
    /// panel keeps its settings.
    void ChangeInput(const std::function<QString()>& change);
    /// Stops the recorder and opens it again on the input installed now.
    void RestartCapture();
    /// Whether the failed input is being tried again.
    bool RetryingInput() const { return m_regain.Retrying(); }
    /// Tries the failed input again now, as at the end of the wait for it:
    /// the recorder is opened afresh.
    void RetryInput();

    /// The working record of the last buffer cycle.
    const CycleState& LastCycle() const { return m_lastCycle; }

    // Settings clicks: each asks the next cycle to clear the screen.
    void TimeDivGroupClick();
    void VoltDivCh1GroupClick();
    void VoltDivCh2GroupClick();
    void TriggerSourceClick();
    void TriggerSlopeClick();
    void TriggerPosClick();
    void ViewClick();
    void ZoomBoxClick();
    void Ch1GroundBoxClick();
    void Ch2GroundBoxClick();
    /// Arms the single shot (unless frozen) and clears the screen at once.
    void TriggerButtonClick();
    /// Clears the screen on a switch to single, drops a held shot otherwise.
    void TriggerModeClick();
    /// Left button: marker 1, right button: marker 2; redraws the overlay.
    void MarkerImageMouseDown(Qt::MouseButton button, int x, int y);
    void MarkerImageMouseMove(int x, int y);
    /// Removes both markers.
    void MarkerButtonClick();
    /// The marker colours follow the Color box when the mouse lets go of it.
    void ColorBoxMouseUp();
    /// Shows the About window modally.
    void AboutButtonClick();
    /// Opens the help file at the contents topic.
    void HelpBtnClick();
    /// Shows the calibration wizard modally.
    void CalibrateBtnClick();

    QMenuBar* MenuBar = nullptr;
    MainMenu* Menu = nullptr;
    Exporter* Export = nullptr;
    /// The Measurements, Spectrum and Distortion windows (View menu, F4, F5 and F7).
    AnalysisWindows* Analysis = nullptr;
    /// File > Record input (Ctrl+R).
    InputRecording* RecordInput = nullptr;
    /// View > Fast refresh.
    FastRefresh* Refresh = nullptr;
    /// The signal generator on the sound output, and its window (View menu, F6).
    GeneratorOutput* Generator = nullptr;
    /// Holds every control of the panel, ClientWidth × ClientHeight.
    QWidget* Panel = nullptr;

    RasterCanvas ScopeCanvas{442, 401};
    RasterCanvas MarkerCanvas{442, 401, rgb(0, 0, 0)};

    TImageControl* ScopeImage = nullptr;
    TImageControl* MarkerImage = nullptr;
    QLabel* NoticeLabel = nullptr;
    QScrollBar* TrigScrollBar = nullptr;
    QScrollBar* Ch1ScrollBar = nullptr;
    QScrollBar* Ch2ScrollBar = nullptr;
    QScrollBar* ZoomScrollBar = nullptr;
    TRadioGroup* View = nullptr;
    TRadioGroup* VoltDivCh1Group = nullptr;
    TRadioGroup* VoltDivCh2Group = nullptr;
    QPushButton* AboutButton = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* CalibrateBtn = nullptr;
    QLabel* Ch1Label = nullptr;
    QLabel* Ch2Label = nullptr;
    QLabel* TrigLabel = nullptr;

    QGroupBox* TriggerBox = nullptr;
    QLabel* TriggerLabel = nullptr;
    TRadioGroup* TriggerSource = nullptr;
    TRadioGroup* TriggerSlope = nullptr;
    TRadioGroup* TriggerMode = nullptr;
    TRadioGroup* TriggerPos = nullptr;
    QPushButton* TriggerButton = nullptr;
    QCheckBox* ShowTriggerBox = nullptr;

    QGroupBox* TimeBox = nullptr;
    TRadioGroup* TimeDivGroup = nullptr;
    QCheckBox* ZoomBox = nullptr;

    QGroupBox* MarkerBox = nullptr;
    TRadioGroup* MarkerGroup = nullptr;
    QPushButton* MarkerButton = nullptr;

    QGroupBox* GroundBox = nullptr;
    QCheckBox* Ch1GroundBox = nullptr;
    QCheckBox* Ch2GroundBox = nullptr;

    QGroupBox* ScreenBox = nullptr;
    QCheckBox* OverwriteBox = nullptr;
    QCheckBox* FreezeBox = nullptr;
    TCheckBox* ColorBox = nullptr;

    QLabel* CursorLabel = nullptr;
    QLabel* Marker1Label = nullptr;
    QLabel* Marker2Label = nullptr;
    QLabel* MarkerDifLabel = nullptr;
    QLabel* V1Label = nullptr;
    QLabel* V2Label = nullptr;
    QLabel* MaxLabel = nullptr;
    QLabel* MinLabel = nullptr;
    QLabel* ppLabel = nullptr;
    QLabel* V1MaxLabel = nullptr;
    QLabel* V1MinLabel = nullptr;
    QLabel* V1ppLabel = nullptr;
    QLabel* V2MaxLabel = nullptr;
    QLabel* V2MinLabel = nullptr;
    QLabel* V2ppLabel = nullptr;

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void FormCloseQuery();
    void FormClose();
    void PlaceVerticalCaption(QLabel* label, const QString& word, const QScrollBar* bar);
    void ShowCaptureFailure(const std::string& text);
    void ShowNotice();
    /// Does what the regaining rules answer.
    void Act(const InputRegain::Answer& answer);
    /// Whether a message with \a instance comes from the device open now.
    bool IsCurrentDevice(DWORD_PTR instance) const;
    void ConnectHandlers();
    void ClearScreenNow();
    void RedrawMarkers();

    void ActOnCycle(const CycleResult& result);

    std::unique_ptr<TWaveIn> m_waveIn;
    InputChoice* m_input = nullptr;
    InputNotice m_notice;
    std::optional<CalibrationSession> m_calibration;
    InputRegain m_regain;
    QTimer m_retryTimer; // the wait before the next attempt
    CaptureStart m_captureStart;
    bool m_captureBegun = false;
    bool m_beginQueued = false;
    PanelState m_panel;
    CycleState m_lastCycle;
};

/// The program's main window, created first by the main block.
extern TMainForm* MainForm;
