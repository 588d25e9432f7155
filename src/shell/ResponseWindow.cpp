// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ResponseWindow.h"

#include "response/ResponseCsv.h"
#include "response/ResponseReadouts.h"
#include "shell/Exporter.h"
#include "shell/FormStyle.h"
#include "shell/ResponsePlot.h"

#include <QComboBox>
#include <QDateTime>
#include <QTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Each overlay's line style, with its colour: told apart without colour too.
constexpr std::array<Qt::PenStyle, 5> OverlayStyles = {Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                       Qt::DashDotDotLine, Qt::DashLine};
// In the order of the entries in SmoothingBox, whose index Smoothing() uses to look up a value
// here. A new entry has to go into both at the same place, and the upper limit in Smoothing() has
// to follow.
constexpr ResponseSmoothing Smoothings[] = {ResponseSmoothing::None, ResponseSmoothing::Third,
                                            ResponseSmoothing::Sixth, ResponseSmoothing::Twelfth,
                                            ResponseSmoothing::TwentyFourth};
const QString Dash = QStringLiteral("\u2014");

// Skips an unchanged text. Poll calls this every 250 ms during a run, and its rounded percentage
// can be the same several times in a row.
void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// Draws a sample of the line as the plot draws it, twice as wide as high so that a dash pattern
// has room to show. The white ground matches the plot's.
QIcon Swatch(Rgb color, Qt::PenStyle style, int size)
{
    QPixmap picture(2 * size, size);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QPen(QColor::fromRgb(color), 2.0, style));
    painter.drawLine(1, size / 2, 2 * size - 2, size / 2);
    return QIcon(picture);
}

} // namespace

// Builds the controls, then the layouts, then the connections, and calls SetDevice only after
// them, since that uses the timer, the status label and the buttons. The device may be null: the
// window then works for viewing, but Measure only reports the missing output.
ResponseWindow::ResponseWindow(ResponseDevice* device, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ResponseWindow"));
    setWindowTitle(QStringLiteral("Frequency response"));
    setFont(FormFont());
    m_clock.start();
    const ResponseSettings defaults;

    const auto spin = [this](const char* name, double low, double high, double value, int decimals,
                             const QString& suffix) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        // The range comes before the value, which setValue clamps: against the default range of 0
        // to 99.99, 20000 Hz would turn into 99.99.
        box->setRange(low, high);
        box->setDecimals(decimals);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    using S = ResponseSettings;
    StartBox = spin("StartBox", S::LowestHz, S::HighestHz, defaults.startHz, 1, QStringLiteral(" Hz"));
    EndBox = spin("EndBox", S::LowestHz, S::HighestHz, defaults.endHz, 1, QStringLiteral(" Hz"));
    LengthBox = spin("LengthBox", S::ShortestSeconds, S::LongestSeconds, defaults.seconds, 1, QStringLiteral(" s"));
    LevelBox = spin("LevelBox", S::LowestLevelDbfs, S::HighestLevelDbfs, defaults.levelDbfs, 1, QStringLiteral(" dBFS"));
    const auto combo = [this](const char* name, const QStringList& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        return box;
    };
    // Settings() reads this box and the next by index, so the order of their entries matters:
    // index 1 means both outputs here and CH2 there.
    OutputsBox = combo("OutputsBox", {QStringLiteral("Left"), QStringLiteral("Left and Right")});
    ReferenceBox = combo("ReferenceBox", {QStringLiteral("The signal sent"), QStringLiteral("CH2 (Right output wired to CH2)")});
    SmoothingBox = combo("SmoothingBox", {QStringLiteral("None"), QStringLiteral("1/3 octave"), QStringLiteral("1/6 octave"),
                                          QStringLiteral("1/12 octave"), QStringLiteral("1/24 octave")});
    MeasureButton = new QPushButton(QStringLiteral("&Measure"), this);
    MeasureButton->setObjectName(QStringLiteral("MeasureButton"));
    StopButton = new QPushButton(QStringLiteral("S&top"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    Plot = new ResponsePlot(this);
    const auto label = [this](const char* name) {
        auto* text = new QLabel(Dash, this);
        text->setObjectName(QString::fromLatin1(name));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return text;
    };
    PeakLabel = label("PeakLabel");
    HalfPowerLabel = label("HalfPowerLabel");
    DelayLabel = label("DelayLabel");
    StatusLabel = label("StatusLabel");
    StatusLabel->setText(QString());
    StatusLabel->setWordWrap(true);
    OverlayList = new QListWidget(this);
    OverlayList->setObjectName(QStringLiteral("OverlayList"));
    RemoveOverlayButton = new QPushButton(QStringLiteral("&Remove"), this);
    RemoveOverlayButton->setObjectName(QStringLiteral("RemoveOverlayButton"));

    auto* sweep = new QGroupBox(QStringLiteral("Sweep"), this);
    auto* sweepForm = new QFormLayout(sweep);
    sweepForm->addRow(QStringLiteral("From :"), StartBox);
    sweepForm->addRow(QStringLiteral("To :"), EndBox);
    sweepForm->addRow(QStringLiteral("Length :"), LengthBox);
    sweepForm->addRow(QStringLiteral("Level :"), LevelBox);
    sweepForm->addRow(QStringLiteral("Played on :"), OutputsBox);
    sweepForm->addRow(QStringLiteral("Reference :"), ReferenceBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MeasureButton);
    buttons->addWidget(StopButton);
    auto* shown = new QFormLayout;
    shown->addRow(QStringLiteral("Smoothing :"), SmoothingBox);
    auto* overlays = new QGroupBox(QStringLiteral("Earlier measurements"), this);
    auto* overlayColumn = new QVBoxLayout(overlays);
    overlayColumn->addWidget(OverlayList);
    overlayColumn->addWidget(RemoveOverlayButton, 0, Qt::AlignRight);
    auto* side = new QVBoxLayout;
    side->addWidget(sweep);
    side->addLayout(buttons);
    side->addLayout(shown);
    side->addWidget(overlays, 1);

    auto* readouts = new QHBoxLayout;
    for (QLabel* readout : {PeakLabel, HalfPowerLabel, DelayLabel}) {
        readouts->addWidget(readout);
        readouts->addSpacing(fontMetrics().height());
    }
    readouts->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(Plot, 1);
    left->addLayout(readouts);
    left->addWidget(StatusLabel);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);

    connect(MeasureButton, &QPushButton::clicked, this, &ResponseWindow::Measure);
    connect(StopButton, &QPushButton::clicked, this, &ResponseWindow::Stop);
    // Smoothing is applied when a curve is made from its stored spectrum, so a new choice redraws
    // every curve without another sweep.
    connect(SmoothingBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowCurves();
        ShowReadouts();
    });
    connect(RemoveOverlayButton, &QPushButton::clicked, this, &ResponseWindow::RemoveOverlay);
    connect(OverlayList, &QListWidget::currentRowChanged, this, [this] { EnableControls(); });
    const auto bind = [this](const char* keys, void (ResponseWindow::*action)()) {
        auto* shortcut = new QShortcut(QKeySequence(QLatin1String(keys)), this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind("Ctrl+E", &ResponseWindow::SaveCurveAs);
    bind("Ctrl+S", &ResponseWindow::SavePictureAs);
    m_poll = new QTimer(this);
    // Four polls a second; the timer runs only from Measure until Ended or SetDevice stops it.
    m_poll->setInterval(250);
    connect(m_poll, &QTimer::timeout, this, &ResponseWindow::Poll);

    SetDevice(device);
    ShowCurves();
    ShowReadouts();
    // As large as the plot asks, but no larger than the screen: on one
    // 1024 pixels wide the window's right edge, with Stop, was off it.
    QSize size = sizeHint();
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size());
    resize(size);
}

ResponseWindow::~ResponseWindow() = default;

// Switches to another device, or to none when null. The session is destroyed before m_device
// changes, so the old device has to exist until that is done. The newest response and the overlays
// are kept, since they need no device.
void ResponseWindow::SetDevice(ResponseDevice* device)
{
    m_session.reset(); // stops the old device, if it runs
    m_device = device;
    if (m_device) {
        m_session = std::make_unique<ResponseSession>(*m_device, [this] { return m_clock.elapsed() / 1000.0; });
        m_session->onEnd([this] { Ended(); });
    }
    m_poll->stop();
    setText(StatusLabel, QString());
    EnableControls();
}

void ResponseWindow::closeEvent(QCloseEvent* event)
{
    // Closed, it would play on unseen.
    Stop();
    QWidget::closeEvent(event);
}

ResponseSettings ResponseWindow::Settings() const
{
    ResponseSettings settings;
    settings.startHz = StartBox->value();
    settings.endHz = EndBox->value();
    settings.seconds = LengthBox->value();
    settings.levelDbfs = LevelBox->value();
    settings.outputs = OutputsBox->currentIndex() == 1 ? SweepOutputs::Both : SweepOutputs::Left;
    settings.reference = ReferenceBox->currentIndex() == 1 ? ResponseReference::Ch2 : ResponseReference::Sent;
    return settings;
}

// The clamp turns the -1 of a box without a choice into None instead of reading before the array.
ResponseSmoothing ResponseWindow::Smoothing() const
{
    return Smoothings[std::clamp(SmoothingBox->currentIndex(), 0, 4)];
}

// Starts a sweep with the values now in the boxes. start() answers with the reason for a refusal,
// and then the timer stays off and the controls stay as they were. Curves or a message from the
// run before stay on the plot until Ended.
void ResponseWindow::Measure()
{
    if (!m_session) {
        setText(StatusLabel, QStringLiteral("There is no sound output to play the sweep on."));
        return;
    }
    const std::string refused = m_session->start(Settings());
    if (!refused.empty()) {
        setText(StatusLabel, QString::fromStdString(refused));
        return;
    }
    setText(StatusLabel, QStringLiteral("Measuring\u2026"));
    m_poll->start();
    EnableControls();
}

// Does nothing without a session. The timer and the buttons are left to Ended.
void ResponseWindow::Stop()
{
    if (m_session)
        m_session->stop();
}

void ResponseWindow::Poll()
{
    if (!m_session)
        return;
    m_session->poll();
    // Asked after poll(), because the run may end during that call, and a percentage must not
    // replace the status that Ended has cleared. A progress of 0.426 shows as 43 %.
    if (m_session->measuring())
        setText(StatusLabel, QStringLiteral("Measuring\u2026 %1 %")
                                 .arg(std::lround(100.0 * m_session->measurement().progress())));
}

// Called by the session at the end of a run. With a problem, its text covers the plot while the
// stored responses stay as they are. Without one, the former newest response moves to the overlays
// before the new one takes its place. In both cases the plot's message is set or cleared before
// ShowReadouts, because that method reads it.
void ResponseWindow::Ended()
{
    m_poll->stop();
    const ResponseMeasurement& measurement = m_session->measurement();
    const ResponseAnalysis& outcome = measurement.outcome();
    if (!outcome.problem.empty()) {
        Plot->SetMessage(QString::fromStdString(outcome.problem));
        setText(StatusLabel, QString());
        ShowReadouts();
        EnableControls();
        return;
    }
    if (m_newest)
        m_overlays.keep(std::move(*m_newest));
    const ResponseSettings& settings = measurement.settings();
    // Counts only runs without a problem, so a failed run leaves no gap in the numbers used for
    // the names.
    ++m_measurements;
    const std::string name = std::to_string(m_measurements) + ": "
        + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString() + ", "
        + (settings.reference == ResponseReference::Ch2 ? "against CH2" : "against the signal sent");
    m_newest = KeptResponse{outcome.spectrum, settings, name, 0};
    Plot->SetMessage(QString());
    setText(StatusLabel, QString());
    FillOverlayList();
    ShowCurves();
    ShowReadouts();
    EnableControls();
}

// Makes one trace for each kept response and one for the newest. SetTraces wants the newest last,
// so the overlays are walked backwards and the newest follows them. The frequency axis covers
// every sweep shown: a newest one of 100 to 1000 Hz beside a kept one of 20 to 20000 Hz gives 20
// to 20000 Hz. With nothing measured, the default sweep limits are used.
void ResponseWindow::ShowCurves()
{
    std::vector<ResponsePlot::Trace> traces;
    double low = m_newest ? m_newest->settings.startHz : ResponseSettings().startHz;
    double high = m_newest ? m_newest->settings.endHz : ResponseSettings().endHz;
    for (auto kept = m_overlays.all().rbegin(); kept != m_overlays.all().rend(); ++kept) {
        // One color index picks both the colour and the line style, so it has to be below 5, the
        // number of styles.
        traces.push_back({ResponseCurve(kept->spectrum, Smoothing(), ResponsePlotPointsPerOctave),
                          ResponseOverlayColors[kept->color], OverlayStyles[kept->color],
                          QString::fromStdString(kept->name), false});
        low = std::min(low, kept->settings.startHz);
        high = std::max(high, kept->settings.endHz);
    }
    if (m_newest)
        traces.push_back({ResponseCurve(m_newest->spectrum, Smoothing(), ResponsePlotPointsPerOctave),
                          ResponseCurrentColor, Qt::SolidLine, QString::fromStdString(m_newest->name), true});
    Plot->SetTraces(std::move(traces), low, high);
}

// Reads peak and half-power points from the curve as drawn, with the same smoothing and density,
// so the figures can change with SmoothingBox. The delay comes straight from the spectrum and does
// not.
void ResponseWindow::ShowReadouts()
{
    // After a failed run m_newest may still hold an earlier response, but the message hides its
    // curve, so its figures are hidden too.
    if (!m_newest || !Plot->Message().isEmpty()) {
        setText(PeakLabel, QStringLiteral("Highest gain: ") + Dash);
        setText(HalfPowerLabel, QStringLiteral("\u22123 dB: ") + Dash);
        setText(DelayLabel, QStringLiteral("Delay: ") + Dash);
        return;
    }
    const ResponseReadouts readouts =
        FindResponseReadouts(ResponseCurve(m_newest->spectrum, Smoothing(), ResponsePlotPointsPerOctave));
    setText(PeakLabel, QString::fromStdString(PeakText(readouts)));
    setText(HalfPowerLabel, QString::fromStdString(HalfPowerText(readouts)));
    setText(DelayLabel, QString::fromStdString(DelayText(m_newest->spectrum.delayFrames,
                                                         m_newest->settings.reference == ResponseReference::Ch2)));
}

// Builds the rows in the order of m_overlays.all(), which RemoveOverlay relies on. clear() also
// drops the selection, so both callers run EnableControls afterwards.
void ResponseWindow::FillOverlayList()
{
    OverlayList->clear();
    const int size = fontMetrics().height();
    for (const KeptResponse& kept : m_overlays.all())
        OverlayList->addItem(new QListWidgetItem(Swatch(ResponseOverlayColors[kept.color], OverlayStyles[kept.color], size),
                                                 QString::fromStdString(kept.name)));
    OverlayList->setIconSize(QSize(2 * size, size));
}

// The row number is the index in m_overlays. The newest response is not in the list, so the
// readouts need no update.
void ResponseWindow::RemoveOverlay()
{
    const int row = OverlayList->currentRow();
    if (row < 0)
        return;
    m_overlays.remove(static_cast<std::size_t>(row));
    FillOverlayList();
    ShowCurves();
    EnableControls();
}

// Has to run after each change of the measuring state or of the selected row. The sweep's settings
// are locked during a run; smoothing and the overlay list stay usable.
void ResponseWindow::EnableControls()
{
    const bool measuring = Measuring();
    MeasureButton->setEnabled(!measuring);
    StopButton->setEnabled(measuring);
    for (QWidget* control : std::initializer_list<QWidget*>{StartBox, EndBox, LengthBox, LevelBox, OutputsBox, ReferenceBox})
        control->setEnabled(!measuring);
    RemoveOverlayButton->setEnabled(OverlayList->currentRow() >= 0);
}

// Gives the newest response with the smoothing on screen but the point density for CSV; overlays
// are left out. The text is empty when nothing has been measured.
std::string ResponseWindow::ShownCsv() const
{
    if (!m_newest)
        return {};
    return ResponseCsv(ResponseCurve(m_newest->spectrum, Smoothing(), ResponseCsvPointsPerOctave));
}

void ResponseWindow::SaveCurveAs()
{
    // Made before the dialog opens, so a measurement that ends while the dialog is open does not
    // change what is saved.
    const std::string table = ShownCsv();
    if (table.empty()) {
        QMessageBox::information(this, QStringLiteral("Save response"),
                                 QStringLiteral("No response has been measured yet, so there is nothing to save."));
        return;
    }
    const QString path = AskSavePath(this, m_folder, QStringLiteral("Save response"), QStringLiteral("CSV table (*.csv)"),
                                     TimedFileName(QStringLiteral("response"), QStringLiteral("csv")), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    if (const QString reason = WriteTable(table, path); !reason.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Save response"),
                             QStringLiteral("Could not write \"%1\":\n%2").arg(QDir::toNativeSeparators(path), reason));
}

void ResponseWindow::SavePictureAs()
{
    // Taken before the dialog, so it keeps the plot as it was when the shortcut was pressed. It
    // holds whatever the plot shows, even a message, as no measurement is required.
    const QImage picture = Plot->grab().toImage();
    const QString path = AskSavePath(this, m_folder, QStringLiteral("Save response picture"),
                                     QStringLiteral("PNG image (*.png)"),
                                     TimedFileName(QStringLiteral("response"), QStringLiteral("png")), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    if (const QString reason = WritePicture(picture, path); !reason.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Save response picture"),
                             QStringLiteral("Could not write \"%1\":\n%2").arg(QDir::toNativeSeparators(path), reason));
}
