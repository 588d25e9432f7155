#pragma once
// The calibration wizard: leads the user through measuring a reference signal
// of known peak-to-peak amplitude on CH1.

#include <QDialog>

class TCalForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalForm(QWidget* parent = nullptr);
};

/// The calibration window, created by the main block last.
extern TCalForm* CalForm;
