// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/MainUnit.h"

#include "calibration/CalGlobals.h"
#include "calibration/Measurement.h"
#include "calibration/wizard/CalUnit.h"
#include "capture/UWavein.h"
#include "capture/WaveInBackend.h"
#include "cycle/CycleGlobals.h"
#include "cycle/SingleShot.h"
#include "display/Colors.h"
#include "display/DisplayGlobals.h"
#include "display/Markers.h"
#include "display/Screen.h"
#include "shell/AboutUnit.h"
#include "shell/AnalysisWindows.h"
#include "shell/GeneratorOutput.h"
#include "shell/CalibrationFile.h"
#include "shell/CheckBox.h"
#include "shell/Exporter.h"
#include "shell/FastRefresh.h"
#include "shell/FormStyle.h"
#include "shell/HelpViewer.h"
#include "shell/ImageControl.h"
#include "shell/InputChoice.h"
#include "shell/InputRecording.h"
#include "shell/MainMenu.h"
#include "shell/MainPanel.h"
#include "shell/PanelBinding.h"
#include "shell/RadioGroup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

TMainForm* MainForm = nullptr;

QString VerticalText(const QString& word)
{
    QString text;
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        text += word[i];
        text += QStringLiteral("\r\n");
    }
    if (!word.isEmpty())
        text += word.back();
    return text;
}

TMainForm::TMainForm(QWidget* parent, CaptureStart start) : QWidget(parent), m_captureStart(start)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ostrel"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(FormFont());
    // The menu bar above the panel; the window is as tall as both.
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    BuildMainPanel(*this);
    ConnectHandlers();
    Export = new Exporter(*this);
    Analysis = new AnalysisWindows(this);
    RecordInput = new InputRecording(*this);
    Refresh = new FastRefresh(*this);
    Generator = new GeneratorOutput(this);
    Menu = new MainMenu(*this, *Export);
    const int menuHeight = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, ClientWidth, menuHeight);
    Panel->setGeometry(0, menuHeight, ClientWidth, ClientHeight);
    setFixedSize(ClientWidth, menuHeight + ClientHeight);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(1000);
    connect(&m_retryTimer, &QTimer::timeout, this, &TMainForm::RetryInput);
    FormCreate();
    // Without a window manager nobody centres the window for us.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        move(desktop.center() - QPoint(width() / 2, height() / 2));
    }
}

TMainForm::~TMainForm()
{
    StopCapture();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::FormCreate()
{
    // Flags, colours, markers, the version and the factor 1.0; the factor
    // then comes from the file. Qt widgets paint through a back buffer
    // already: no flicker to avoid.
    ResetAllGlobals();
    RemoveCalibrationLeftovers(CalibrationFileName);
    CalFactor = ReadCalibrationFile(CalibrationFileName);
    m_calibration.emplace(CalFactor, false);
    TriggerLabel->setEnabled(false);

    QPalette triggered = TriggerLabel->palette();
    const QColor green = QColor::fromRgb(TriggeredTextColor);
    triggered.setColor(QPalette::Active, QPalette::WindowText, green);
    triggered.setColor(QPalette::Inactive, QPalette::WindowText, green);
    TriggerLabel->setPalette(triggered);

    ScopeCanvas.setBrushColor(BackColor);
    ScopeCanvas.fillRect(0, 0, ScopeCanvas.width(), ScopeCanvas.height());
    ScopeCanvas.setPenColor(Ch1Color);
    MarkerCanvas.setBrushColor(rgb(0, 0, 0));
    MarkerCanvas.fillRect(0, 0, MarkerCanvas.width(), MarkerCanvas.height());
    MarkerImage->SetPaintArea(QRect());

    PlaceVerticalCaption(Ch1Label, QStringLiteral("CH1"), Ch1ScrollBar);
    PlaceVerticalCaption(Ch2Label, QStringLiteral("CH2"), Ch2ScrollBar);
    PlaceVerticalCaption(TrigLabel, QStringLiteral("Trigger"), TrigScrollBar);

    if (m_captureStart == CaptureStart::AtCreation) {
        BeginCapture();
    } else {
        // A sound server that does not answer may hold up the opening for a
        // while: the window is on the screen first and says what it waits for.
        m_notice.Opening();
        ShowNotice();
    }
}

void TMainForm::BeginCapture()
{
    if (m_captureBegun)
        return;
    m_captureBegun = true;
    Act(m_regain.CaptureBegun());
    OpenCapture(SampleRate, BufferSize);
    StartCapture();
}

void TMainForm::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_captureStart == CaptureStart::WhenShown && !m_captureBegun && !m_beginQueued) {
        // After this painting has reached the screen.
        m_beginQueued = true;
        QTimer::singleShot(0, this, &TMainForm::BeginCapture);
    }
}

void TMainForm::PlaceVerticalCaption(QLabel* label, const QString& word, const QScrollBar* bar)
{
    QString text = VerticalText(word);
    // The label breaks lines at the line feed; the carriage return is not shown.
    text.remove(QLatin1Char('\r'));
    label->setText(text);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const int lines = static_cast<int>(word.size());
    label->setGeometry(bar->x(), bar->y() + bar->height() + 5, bar->width(),
                       lines * label->fontMetrics().lineSpacing());
}

void TMainForm::OpenCapture(std::int32_t rate, std::int32_t bytes)
{
    m_notice.DeviceOpened();
    if (!m_waveIn) {
        m_waveIn = std::make_unique<TWaveIn>(this, Refresh->RecorderBytes(bytes), Refresh->RecorderCount());
        // Create may already have failed; show that before later failures.
        if (!m_waveIn->LastError.empty())
            ShowCaptureFailure(m_waveIn->LastError);
        m_waveIn->OnError = [this](const std::string& text) { ShowCaptureFailure(text); };
    }
    WAVEFORMATEX* format = m_waveIn->Format;
    if (format) {
        format->wFormatTag = WAVE_FORMAT_PCM;
        format->nChannels = 2;
        format->nSamplesPerSec = static_cast<DWORD>(rate);
        format->wBitsPerSample = 16;
        format->nBlockAlign = static_cast<WORD>(format->nChannels * format->wBitsPerSample / 8);
        format->nAvgBytesPerSec = format->wBitsPerSample / 8 * static_cast<DWORD>(rate) * format->nChannels;
    }
    Refresh->Opened();
    m_waveIn->Open();
}

void TMainForm::StartCapture()
{
    if (m_waveIn)
        m_waveIn->Start();
}

void TMainForm::RestartCapture()
{
    Analysis->InputChanged();
    StopCapture();
    OpenCapture(SampleRate, BufferSize);
    StartCapture();
}

void TMainForm::StopCapture()
{
    if (!m_waveIn)
        return;
    m_waveIn->OnError = nullptr;
    m_waveIn->Stop();
    m_waveIn.reset();
}

bool TMainForm::IsCurrentDevice(DWORD_PTR instance) const
{
    return m_waveIn && instance == m_waveIn->Instance;
}

void TMainForm::customEvent(QEvent* event)
{
    if (event->type() == WimDataEvent::EventType) {
        // The buffer of an earlier opening, or of a recorder since freed, may
        // be gone: its cycle runs without samples.
        const auto* data = static_cast<WimDataEvent*>(event);
        BufferFull(IsCurrentDevice(data->instance()) ? data->header() : nullptr);
    } else if (event->type() == WimErrorEvent::EventType) {
        const auto* failure = static_cast<WimErrorEvent*>(event);
        if (IsCurrentDevice(failure->instance())) {
            if (failure->lasting()) {
                m_notice.AddWarning(QString::fromStdString(failure->text()));
                ShowNotice();
            } else {
                ShowCaptureFailure(failure->text());
            }
        }
    } else {
        QWidget::customEvent(event);
    }
}

void TMainForm::BufferFull(WAVEHDR* header)
{
    // A live buffer ends the failures and any trying again; buffers handed
    // back by a stop do not.
    if (m_waveIn && m_waveIn->Recording && header) {
        m_notice.LiveBuffer(m_waveIn->LostInputCount(), m_waveIn->RecordBytes / 4);
        Act(m_regain.LiveBuffer());
    }
    ReadPanel(*this, m_panel);
    // A 100 ms buffer, or a 20 ms piece in the fast refresh.
    std::span<const std::int16_t> samples;
    if (m_waveIn && header && header->lpData)
        samples = {reinterpret_cast<const std::int16_t*>(header->lpData),
                   static_cast<std::size_t>(m_waveIn->RecordBytes / 2)};
    const std::span<const std::int16_t> measured = Refresh->Received(samples);
    // Before the copy, so that a new factor applies to this very buffer.
    if (CalRequest && !measured.empty())
        MeasureCalibration(measured);
    // What the scope receives live is recorded raw, whatever it shows.
    if (m_waveIn && m_waveIn->Recording) {
        RecordInput->BufferReceived(samples);
        Analysis->LiveBuffer(samples, m_waveIn->LostInputCount());
    }
    const CycleResult result = Refresh->Cycle(m_panel, samples, CalFactor, ScopeCanvas);
    WritePanel(*this, m_panel);
    ActOnCycle(result);
    Analysis->AfterCycle(samples, result, m_panel, CalFactor);
}

void TMainForm::ActOnCycle(const CycleResult& result)
{
    m_lastCycle = result.State;
    if (result.ScreenCleared)
        ScopeImage->update();
    if (result.Repaint)
        ScopeImage->repaint();
    if (result.HandBackBuffer) {
        m_waveIn->BuffersDone += 1;
        m_waveIn->AddNextBuffer();
    }
}

void TMainForm::ConnectHandlers()
{
    connect(TimeDivGroup, &TRadioGroup::Clicked, this, &TMainForm::TimeDivGroupClick);
    connect(VoltDivCh1Group, &TRadioGroup::Clicked, this, &TMainForm::VoltDivCh1GroupClick);
    connect(VoltDivCh2Group, &TRadioGroup::Clicked, this, &TMainForm::VoltDivCh2GroupClick);
    connect(TriggerSource, &TRadioGroup::Clicked, this, &TMainForm::TriggerSourceClick);
    connect(TriggerSlope, &TRadioGroup::Clicked, this, &TMainForm::TriggerSlopeClick);
    connect(TriggerPos, &TRadioGroup::Clicked, this, &TMainForm::TriggerPosClick);
    connect(View, &TRadioGroup::Clicked, this, &TMainForm::ViewClick);
    connect(ZoomBox, &QCheckBox::clicked, this, &TMainForm::ZoomBoxClick);
    connect(Ch1GroundBox, &QCheckBox::clicked, this, &TMainForm::Ch1GroundBoxClick);
    connect(Ch2GroundBox, &QCheckBox::clicked, this, &TMainForm::Ch2GroundBoxClick);
    connect(TriggerButton, &QPushButton::clicked, this, &TMainForm::TriggerButtonClick);
    connect(TriggerMode, &TRadioGroup::Clicked, this, &TMainForm::TriggerModeClick);
    connect(MarkerImage, &TImageControl::MouseDown, this, &TMainForm::MarkerImageMouseDown);
    connect(MarkerImage, &TImageControl::MouseMove, this, &TMainForm::MarkerImageMouseMove);
    connect(MarkerButton, &QPushButton::clicked, this, &TMainForm::MarkerButtonClick);
    connect(ColorBox, &TCheckBox::MouseUp, this, &TMainForm::ColorBoxMouseUp);
    connect(AboutButton, &QPushButton::clicked, this, &TMainForm::AboutButtonClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TMainForm::HelpBtnClick);
    connect(CalibrateBtn, &QPushButton::clicked, this, &TMainForm::CalibrateBtnClick);
}

// A new setting reaches the screen at the next cycle, which clears it first.
void TMainForm::TimeDivGroupClick() { RedrawRequest = true; }
void TMainForm::VoltDivCh1GroupClick() { RedrawRequest = true; }
void TMainForm::VoltDivCh2GroupClick() { RedrawRequest = true; }
void TMainForm::TriggerSourceClick() { RedrawRequest = true; }
void TMainForm::TriggerSlopeClick() { RedrawRequest = true; }
void TMainForm::TriggerPosClick() { RedrawRequest = true; }
void TMainForm::ViewClick() { RedrawRequest = true; }
void TMainForm::ZoomBoxClick() { RedrawRequest = true; }
void TMainForm::Ch1GroundBoxClick() { RedrawRequest = true; }
void TMainForm::Ch2GroundBoxClick() { RedrawRequest = true; }

void TMainForm::ClearScreenNow()
{
    DrawScreen(ScopeCanvas, ShowTriggerBox->isEnabled() && ShowTriggerBox->isChecked(), TrigScrollBar->value());
    ScopeImage->update();
}

void TMainForm::TriggerButtonClick()
{
    if (ArmSingleShot()) {
        TriggerButton->setEnabled(false);
        ClearScreenNow();
    }
}

void TMainForm::TriggerModeClick()
{
    if (TriggerModeChanged(TriggerMode->ItemIndex()))
        ClearScreenNow();
}

void TMainForm::MarkerImageMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button == Qt::LeftButton) {
        Marker1X = x;
        Marker1Y = y;
    } else if (button == Qt::RightButton) {
        Marker2X = x;
        Marker2Y = y;
    }
    RedrawMarkers();
}

void TMainForm::RedrawMarkers()
{
    // Old crosses vanish because the screen beneath is repainted with the
    // overlay; only the new ones need blending.
    DrawMarkers(MarkerCanvas);
    MarkerImage->SetPaintArea(MarkersArea());
    MarkerImage->update();
}

void TMainForm::MarkerImageMouseMove(int x, int y)
{
    CursorX = x;
    CursorY = y;
}

void TMainForm::MarkerButtonClick()
{
    Marker1X = -1;
    Marker2X = -1;
    RedrawMarkers();
}

void TMainForm::ColorBoxMouseUp()
{
    const ColorSet& set = ColorBox->isChecked() ? SchemeColors : NormalColors;
    Marker1Color = set.marker1;
    Marker2Color = set.marker2;
    RedrawMarkers();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The file is written before capture stops: a sound server that holds
    // up the stop must not cost the calibration.
    FormClose();
    RecordInput->StopForClose();
    Generator->StopForClose();
    FormCloseQuery();
    event->accept();
}

void TMainForm::FormCloseQuery()
{
    Act(m_regain.Closing());
    StopCapture();
}

void TMainForm::FormClose()
{
    // The program ends: what went wrong can only be told on its error output.
    if (const std::optional<double> factor = m_calibration->FactorToWrite(CalFactor)) {
        std::string why;
        const bool written = WriteCalibrationFile(CalibrationFileName, *factor, &why);
        if (!why.empty())
            std::fprintf(stderr, "ostrel: %s %s: %s\n", qPrintable(CalibrationFileName),
                         written ? "was written, but" : "was not written", why.c_str());
    }
}

void TMainForm::IgnoreCalibrationFile(double inputFactor)
{
    m_calibration.emplace(CalFactor, true);
    CalFactor = inputFactor;
}

void TMainForm::SetInputChoice(InputChoice* choice)
{
    m_input = choice;
    Menu->SetInputChoice(choice);
}

void TMainForm::ChangeInput(const std::function<QString()>& change)
{
    if (const QString refused = change(); !refused.isEmpty()) {
        // The old input goes on, and its buffers would end a failure at
        // once: the refusal stays until another input is opened.
        m_notice.Refused(refused);
        ShowNotice();
        return;
    }
    m_notice.ClearFailures();
    Act(m_regain.InputChanged());
    // The built-in signal works at the factor 1, a recording at its own; the
    // others at the session's.
    const std::optional<double> own = m_input ? m_input->OwnFactor() : std::nullopt;
    CalFactor = own ? m_calibration->EnterOwnFactor(CalFactor, *own) : m_calibration->LeaveOwnFactor(CalFactor);
    RestartCapture();
}

void TMainForm::RetryInput()
{
    Act(m_regain.RetryDue());
}

void TMainForm::Act(const InputRegain::Answer& answer)
{
    if (answer.cancelRetry)
        m_retryTimer.stop();
    if (answer.queueRetry)
        m_retryTimer.start();
    m_notice.Retrying(answer.retrying);
    ShowNotice();
    if (answer.retryNow) {
        m_notice.ClearFailures();
        RestartCapture();
    }
}

void TMainForm::ShowCaptureFailure(const std::string& text)
{
    QString line = QString::fromStdString(text);
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Without any sound input, point to the inputs that need none.
    if (text == "No wave audio recording devices found")
        line += QStringLiteral("\nNo sound input? Start Ostrel with --demo for a built-in test signal,\n"
                               "or with --play FILE to show a sound file.");
    m_notice.AddFailure(line);
    Analysis->InputFailed(text);
    // Only a sound input comes back by itself.
    Act(m_regain.Failed(!m_input || m_input->Current() == InputChoice::Kind::Device));
}

void TMainForm::ShowNotice()
{
    const QString text = m_notice.Text();
    if (NoticeLabel->text() != text)
        NoticeLabel->setText(text);
    NoticeLabel->setVisible(!text.isEmpty());
}

QString TMainForm::CaptureNotice() const
{
    return m_notice.Text();
}

void TMainForm::AboutButtonClick()
{
    if (AboutBox)
        AboutBox->exec();
}

void TMainForm::HelpBtnClick()
{
    ShowHelpTopic(this, QStringLiteral("SHM_contents0001"));
}

void TMainForm::CalibrateBtnClick()
{
    if (CalForm)
        CalForm->exec();
}
