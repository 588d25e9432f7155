#include "calibration/CalUnit.h"

#include "calibration/CalGlobals.h"

TCalForm* CalForm = nullptr;

TCalForm::TCalForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CalForm"));
    setWindowTitle(QStringLiteral("Ostrel : calibration"));
    // 447 x 315 outside a frame of 3 pixels at the sides and bottom and 29 at the top.
    setFixedSize(441, 283);
    CalRequest = false;
}
