// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/wizard/CalUnit.h"

#include "calibration/CalGlobals.h"
#include "calibration/Measurement.h"
#include "common/NumberText.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cmath>

// Runs the wizard as a sequence of widget states in one dialog: introduction, entry, wait,
// completion. The entered value and a request go out through the calibration globals, and a nested
// event loop then polls them until CalDone is set or an abort runs out. While that loop runs,
// CalibrateButtonClick is still on the stack, so abort, Escape and the close box only set a flag,
// and the dialog closes after the loop has ended.
TCalForm* CalForm = nullptr;

const QString TCalForm::InvalidValueText = QStringLiteral("Invalid calibration value, try again !");
const QString TCalForm::OutOfRangeText =
    QStringLiteral("Value outside the recommended range, calibration can be inaccurate !");
const QString TCalForm::CompletedText = QStringLiteral("CALIBRATION COMPLETED");
const QString TCalForm::FlatInputText =
    QStringLiteral("The input is flat: no signal reaches the sound input.\r\n"
                   "Connect the reference signal to CH1; the measurement waits for it.");
// The limit is rounded down so that the number shown is itself accepted: 100000 × 65535 / 124 is
// about 52850806.45, shown as 52850806.
const QString TCalForm::ValueTooLargeText =
    QStringLiteral("This value is too large: even a signal that fills the whole input would give a calibration "
                   "factor above %1, which the readouts cannot show. Enter at most %2 mV.")
        .arg(QString::fromStdString(FormatFixed(LargestCalFactor, 0)),
             QString::fromStdString(FormatFixed(std::floor(LargestCalValue), 0)));
const QString TCalForm::SignalTooSmallText =
    QStringLiteral("The signal is too small for the value entered: the calibration factor would be above %1.\r\n"
                   "Raise the reference signal on CH1, or check the value; the measurement waits.")
        .arg(QString::fromStdString(FormatFixed(LargestCalFactor, 0)));

namespace {

// The label look of the wizard: the info background, text centred both ways.
void infoLook(QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    // A label does not paint its own background by default; without this the Window colour set
    // below would not show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    label->setPalette(palette);
}

// Names \a widget (its objectName) and places it at left, top with the given size.
template <typename T>
T* Place(T* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Line breaks of the wizard's texts are CR LF; the label breaks at LF.
QString shown(QString text)
{
    return text.remove(QLatin1Char('\r'));
}

} // namespace

TCalForm::TCalForm(QWidget* parent, const QFont& font, HelpOpener openHelp)
    : QDialog(parent), m_openHelp(std::move(openHelp))
{
    setObjectName(QStringLiteral("CalForm"));
    setWindowTitle(QStringLiteral("Ostrel : calibration"));
    // 447 x 315 outside a frame of 3 pixels at the sides and bottom and 29 at the top.
    setFixedSize(441, 283);
    setModal(true);
    setFont(font);

    Label1 = Place(new QLabel(QStringLiteral("WARNING : read the calibration procedure (help file) first !"), this),
                   "Label1", 34, 16, 370, 21);
    infoLook(Label1);
    // Copied after infoLook has run, so the red text keeps the info background.
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);

    HelpButton = Place(new QPushButton(QStringLiteral("Read help file"), this), "HelpButton", 174, 49, 90, 25);
    Continue1Button = Place(new QPushButton(QStringLiteral("Continue"), this), "Continue1Button", 175, 86, 90, 25);
    StepLabel = Place(new QLabel(this), "StepLabel", 34, 86, 370, 21);
    infoLook(StepLabel);
    StepLabel->setWordWrap(true);
    // The five lines of instructions must fit 370 × 72 pixels.
    QFont small = StepLabel->font();
    small.setPixelSize(10);
    StepLabel->setFont(small);
    CalEdit = Place(new QLineEdit(this), "CalEdit", 160, 170, 120, 21);
    CalibrateButton = Place(new QPushButton(QStringLiteral("Calibrate now"), this), "CalibrateButton", 174, 203, 90, 25);
    AbortButton = Place(new QPushButton(QStringLiteral("Abort"), this), "AbortButton", 174, 240, 90, 25);
    // Return in CalEdit already starts the calibration through returnPressed; an auto-default
    // button would react to the same key as well.
    for (QPushButton* button : {HelpButton, Continue1Button, CalibrateButton, AbortButton})
        button->setAutoDefault(false);

    connect(HelpButton, &QPushButton::clicked, this, &TCalForm::HelpButtonClick);
    connect(Continue1Button, &QPushButton::clicked, this, &TCalForm::Continue1ButtonClick);
    connect(CalibrateButton, &QPushButton::clicked, this, &TCalForm::CalibrateButtonClick);
    connect(AbortButton, &QPushButton::clicked, this, &TCalForm::AbortButtonClick);
    connect(CalEdit, &QLineEdit::returnPressed, this, &TCalForm::CalibrateButtonClick);

    FormCreate();
    FormActivate();
}

void TCalForm::FormCreate()
{
    CalRequest = false;
}

void TCalForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Puts back everything a previous run changed, including the captions "Calibrating" and "Close",
// so that a reopened window starts at the first step.
void TCalForm::FormActivate()
{
    Continue1Button->show();
    CalibrateButton->hide();
    CalibrateButton->setText(QStringLiteral("Calibrate now"));
    AbortButton->setText(QStringLiteral("Abort"));
    CalEdit->hide();
    StepLabel->hide();
    HelpButton->setFocus();
}

void TCalForm::Continue1ButtonClick()
{
    Continue1Button->hide();
    CalibrateButton->show();
    CalEdit->show();
    StepLabel->show();
    // The constructor made the label one line high, 21 pixels; the instructions need 72.
    StepLabel->resize(StepLabel->width(), 72);
    StepLabel->setText(shown(QStringLiteral("Connect an AC signal with a known amplitude to the CH1 input.\r\n"
                                            "The frequency must be in the range of 100Hz - 5kHz.\r\n"
                                            "The amplitude must be in the range of 100mV - 500mV peak to peak.\r\n"
                                            "\r\n"
                                            "Enter the peak to peak value of the amplitude in mV :")));
    CalEdit->setFocus();
}

void TCalForm::RetryEntry()
{
    CalEdit->clear();
    CalEdit->setFocus();
}

void TCalForm::CalibrateButtonClick()
{
    // The button stays enabled during the wait, so a second click or Return can arrive from inside
    // the nested loop. It must not start another wait.
    if (m_waiting || !CalibrateButton->isVisible())
        return;
    const QByteArray text = CalEdit->text().toLatin1();
    double value = 0.0;
    // The factor is 124 × value / (peak to peak of at least 1): a value whose
    // factor would not be finite is as useless as no number.
    if (!ParseNumber(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), value)
        || !std::isfinite(124.0 * value)) {
        QMessageBox box(QMessageBox::Critical, windowTitle(), InvalidValueText, QMessageBox::Ok, this);
        box.exec();
        RetryEntry();
        return;
    }
    // No signal at all could give a factor that is kept.
    if (std::abs(value) > LargestCalValue) {
        // The bound holds for either sign. 60000000 mV, for example, would give about 113527 even
        // at the full spread of 65535, above the limit of 100000.
        QMessageBox box(QMessageBox::Critical, windowTitle(), ValueTooLargeText, QMessageBox::Ok, this);
        box.exec();
        RetryEntry();
        return;
    }
    // Cancelling the warning below leaves this value stored, but no request is made for it.
    CalValue = value;
    // 100 and 500 themselves pass without a warning. Zero and negative values are below 100, so
    // they are warned about but can be confirmed.
    if (value < 100 || value > 500) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), OutOfRangeText, QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setEscapeButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Ok) {
            RetryEntry();
            return;
        }
    }
    CalibrateButton->setText(QStringLiteral("Calibrating"));
    // Clears what an earlier attempt left: an old reason would be shown at the first poll, and an
    // old CalDone would end the wait before anything was measured.
    CalInputFlat = false;
    CalFactorOutOfRange = false;
    CalRequest = true;
    CalDone = false;

    if (!WaitForMeasurement()) {
        // Aborted with no measurement to come: withdraw the request.
        CalRequest = false;
        QDialog::reject();
        return;
    }

    CalibrateButton->hide();
    CalEdit->hide();
    AbortButton->setText(QStringLiteral("Close"));
    StepLabel->setText(CompletedText);
    // An abort was pressed but the measurement still came in time: the new factor is kept and the
    // window closes at once.
    if (m_abortDuringWait)
        QDialog::reject();
}

// Blocks its caller but not the program, by running a local event loop that a timer checks every
// 20 ms. Returns true when a measurement was taken, even after an abort, and false when the half
// second after an abort passed without one.
bool TCalForm::WaitForMeasurement()
{
    // The buffer cycles keep running in this loop; one of them measures.
    m_waiting = true;
    m_abortDuringWait = false;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer sinceAbort;
    const QString* shownText = nullptr;
    // The lambda holds references to this method's locals, which is sound because the timer and
    // the loop both end with the method.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (CalDone) {
            loop.quit();
            return;
        }
        if (m_abortDuringWait) {
            // The first tick after the abort starts the clock; a later tick that finds 500 ms gone
            // ends the loop.
            if (!sinceAbort.isValid())
                sinceAbort.start();
            else if (sinceAbort.elapsed() >= 500)
                loop.quit();
        }
        // Why the last buffer gave no factor, while it says so.
        const QString* why = CalInputFlat ? &FlatInputText : CalFactorOutOfRange ? &SignalTooSmallText : nullptr;
        // The label is set only when the reason changes, not at every tick. When neither flag is
        // set, the last text stays.
        if (why && why != shownText) {
            StepLabel->setText(shown(*why));
            shownText = why;
        }
    });
    poll.start(20);
    loop.exec();
    // From here on, abort and close act at once again instead of only setting the flag.
    m_waiting = false;
    return CalDone;
}

void TCalForm::HelpButtonClick()
{
    // Calling an empty std::function would throw, so without an opener the button does nothing.
    if (m_openHelp)
        m_openHelp(this, QStringLiteral("SHM_contents0015"));
}

void TCalForm::AbortButtonClick()
{
    if (m_waiting) {
        m_abortDuringWait = true;
        return;
    }
    // The base class must be named: the overridden reject() calls this method, so a plain call
    // would recurse without end.
    QDialog::reject();
}

void TCalForm::reject()
{
    // Escape and the close box act like "Abort".
    AbortButtonClick();
}

void TCalForm::closeEvent(QCloseEvent* event)
{
    // Closing now would not end the nested loop, so the event is refused and treated as an abort;
    // CalibrateButtonClick closes the dialog once the wait is over.
    if (m_waiting) {
        m_abortDuringWait = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
