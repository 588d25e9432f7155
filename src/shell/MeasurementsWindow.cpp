// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/MeasurementsWindow.h"

#include "analysis/AnalysisCycle.h"
#include "shell/FormStyle.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// Builds a fixed grid of labels once and then refills it from texts the analysis has already
// formatted, so no measuring happens here. The constructor creates labels for all three signals,
// and Update changes only their text and the visibility of the third column. Both rely on the same
// numbering: signal 2 is CH1-CH2, and the row order must agree between the name arrays and Update.
// The analysis is held by reference, so it must outlive the window.
void setText(QLabel* label, const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (label->text() != value)
        label->setText(value);
}

} // namespace

MeasurementsWindow::MeasurementsWindow(const AnalysisCycle& analysis, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_analysis(analysis)
{
    setObjectName(QStringLiteral("MeasurementsWindow"));
    setWindowTitle(QStringLiteral("Measurements"));
    setFont(FormFont());
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    // Row i here, in objectRows and in Update's list of texts must be the same quantity, or values
    // appear under the wrong name.
    const char* rowNames[Rows] = {"Frequency", "Period", "RMS (AC)", "RMS (total)", "Mean (DC)", "pp"};
    const char* signalNames[Signals] = {"CH1", "CH2", "CH1-CH2"};
    const char* objectRows[Rows] = {"Frequency", "Period", "RmsAc", "RmsTotal", "Mean", "PeakToPeak"};
    const char* objectSignals[Signals] = {"Ch1", "Ch2", "Difference"};
    for (int row = 0; row < Rows; ++row)
        grid->addWidget(new QLabel(QString::fromLatin1(rowNames[row]) + QStringLiteral(" :"), this), row + 1, 0);
    for (int signal = 0; signal < Signals; ++signal) {
        Headers[signal] = new QLabel(QString::fromLatin1(signalNames[signal]), this);
        Headers[signal]->setObjectName(QString::fromLatin1(objectSignals[signal]) + QStringLiteral("Header"));
        Headers[signal]->setAlignment(Qt::AlignRight);
        grid->addWidget(Headers[signal], 0, signal + 1);
        for (int row = 0; row < Rows; ++row) {
            auto* value = new QLabel(QStringLiteral("\u2014"), this);
            value->setObjectName(QString::fromLatin1(objectSignals[signal]) + QString::fromLatin1(objectRows[row])
                                 + QStringLiteral("Label"));
            value->setAlignment(Qt::AlignRight);
            // Wide enough for "-20000.00Hz" without the columns moving.
            value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-99999.99mV")));
            Values[signal][row] = value;
            grid->addWidget(value, row + 1, signal + 1);
        }
    }
    // Starts in the state Update takes for differenceView false.
    Headers[2]->setVisible(false);
    for (QLabel* value : Values[2])
        value->setVisible(false);
}

void MeasurementsWindow::Update(bool differenceView)
{
    // isVisibleTo ignores whether the window itself is shown, so a closed window does not look
    // like a changed view.
    if (Headers[2]->isVisibleTo(this) != differenceView) {
        Headers[2]->setVisible(differenceView);
        for (QLabel* value : Values[2])
            value->setVisible(differenceView);
        adjustSize();
    }
    for (int signal = 0; signal < Signals; ++signal) {
        if (signal == 2 && !differenceView)
            continue;
        const MeasurementTexts& t = m_analysis.texts(static_cast<SampleHistory::Signal>(signal));
        // Pointers avoid copying the six strings, and t stays in scope while they are used.
        const std::string* rows[Rows] = {&t.frequency, &t.period, &t.rmsAc, &t.rmsTotal, &t.mean, &t.peakToPeak};
        for (int row = 0; row < Rows; ++row)
            setText(Values[signal][row], *rows[row]);
    }
}
