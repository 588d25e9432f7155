// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calibration wizard: leads the user through measuring a reference signal
// of known peak-to-peak amplitude on CH1 and sets the calibration factor from
// it. The measurement itself is taken by the buffer cycle.

#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TCalForm : public QDialog {
    Q_OBJECT
public:
    /// Opens the help file at a topic over the window that asks.
    using HelpOpener = std::function<void(QWidget* over, const QString& topic)>;

    /// The wizard in the program's \a font, opening its help through \a openHelp.
    TCalForm(QWidget* parent, const QFont& font, HelpOpener openHelp);

    QLabel* Label1 = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* Continue1Button = nullptr;
    QLabel* StepLabel = nullptr;
    QLineEdit* CalEdit = nullptr;
    QPushButton* CalibrateButton = nullptr;
    QPushButton* AbortButton = nullptr;

    /// Step 1: the introduction. Runs on every opening.
    void FormActivate();
    /// Step 2: the instructions and the entry.
    void Continue1ButtonClick();
    /// Validates the entry, asks for the measurement and waits for it, then
    /// shows the completion (steps 3 and 4).
    void CalibrateButtonClick();
    void HelpButtonClick();
    /// Closes the window. During the wait the measurement is still let in
    /// when a buffer brings it within half a second; otherwise the request is
    /// withdrawn, so the window closes also when no buffers arrive.
    void AbortButtonClick();

    /// Whether the wizard is waiting for its measurement.
    bool Waiting() const { return m_waiting; }

    /// Texts of the wizard's message boxes.
    static const QString InvalidValueText;
    static const QString OutOfRangeText;
    static const QString CompletedText;
    static const QString FlatInputText;
    /// A value no signal could give a factor the readouts can show with.
    static const QString ValueTooLargeText;
    /// The signal is too small for the value entered (see IsKeptCalFactor).
    static const QString SignalTooSmallText;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormCreate();
    void RetryEntry();
    bool WaitForMeasurement();

    HelpOpener m_openHelp;
    bool m_waiting = false;
    bool m_abortDuringWait = false;
};

/// The calibration window, created by the main block last.
extern TCalForm* CalForm;
