// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/DistortionWindow.h"

#include "analysis/DistortionCycle.h"
#include "shell/Exporter.h"
#include "shell/FormStyle.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QVBoxLayout>

#include <vector>

namespace {

// The line of the grid each row stands on, and which of its channel's two
// columns it takes.
struct Cell
{
    int line;
    // 0 is the left value column and 1 the right. The constructor adds 1 + 2 * channel to pass the
    // captions, so CH2's right column is grid column 4.
    int column;
};

constexpr int HarmonicsTitleLine = 7;

Cell CellOf(int row)
{
    switch (row) {
    case FrequencyRow: return {1, 0};
    case LevelRow: return {1, 1};
    case ThdPercentRow: return {2, 0};
    case ThdDbRow: return {2, 1};
    case ThdNPercentRow: return {3, 0};
    case ThdNDbRow: return {3, 1};
    case SinadRow: return {4, 1};
    case SnrRow: return {5, 1};
    case EnobRow: return {6, 1};
    default: return {HarmonicsTitleLine + 1 + (row - FirstHarmonicRow) / 2, (row - FirstHarmonicRow) % 2};
    }
}

// The label's name: "Ch1FrequencyLabel", "Ch2H3LevelLabel".
QString ObjectName(int channel, int row)
{
    // Indexed by the row itself, so the names must keep the order of the row constants. A row
    // added before FirstHarmonicRow needs a name here, or its entry is a null pointer.
    static const char* const names[FirstHarmonicRow] = {"Frequency", "Level", "ThdPercent", "ThdDb", "ThdNPercent",
                                                        "ThdNDb",    "Sinad", "Snr",        "Enob"};
    QString name = QStringLiteral("Ch%1").arg(channel + 1);
    if (row < FirstHarmonicRow)
        name += QLatin1String(names[row]);
    else
        name += QStringLiteral("H%1%2").arg((row - FirstHarmonicRow) / 2 + 2).arg(
            (row - FirstHarmonicRow) % 2 == 0 ? QStringLiteral("Frequency") : QStringLiteral("Level"));
    return name + QStringLiteral("Label");
}

} // namespace

// Keeps a reference to the analysis, not a copy, so the analysis must outlive the window.
DistortionWindow::DistortionWindow(DistortionCycle& analysis, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_analysis(analysis)
{
    setObjectName(QStringLiteral("DistortionWindow"));
    setWindowTitle(QStringLiteral("Distortion"));
    setFont(FormFont());
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    const char* lineNames[] = {"Fundamental", "THD", "THD+N", "SINAD", "SNR", "ENOB"};
    for (int line = 1; line <= 6; ++line)
        grid->addWidget(new QLabel(QString::fromLatin1(lineNames[line - 1]) + QStringLiteral(" :"), this), line, 0);
    auto* harmonics = new QLabel(QStringLiteral("Harmonics"), this);
    QFont bold = harmonics->font();
    bold.setBold(true);
    harmonics->setFont(bold);
    grid->addWidget(harmonics, HarmonicsTitleLine, 0);
    for (int order = 2; order <= 10; ++order)
        grid->addWidget(new QLabel(QStringLiteral("H%1 :").arg(order), this), HarmonicsTitleLine + order - 1, 0);
    for (int channel = 0; channel < 2; ++channel) {
        Headers[channel] = new QLabel(QStringLiteral("CH%1").arg(channel + 1), this);
        Headers[channel]->setObjectName(QStringLiteral("Ch%1Header").arg(channel + 1));
        Headers[channel]->setAlignment(Qt::AlignCenter);
        // Spans both value columns of its channel: grid columns 1 and 2 for CH1, 3 and 4 for CH2.
        grid->addWidget(Headers[channel], 0, 1 + 2 * channel, 1, 2);
        for (int row = 0; row < DistortionRows; ++row) {
            auto* value = new QLabel(QStringLiteral("\u2014"), this);
            value->setObjectName(ObjectName(channel, row));
            value->setAlignment(Qt::AlignRight);
            // Wide enough for the longest texts without the columns moving.
            const Cell cell = CellOf(row);
            value->setMinimumWidth(value->fontMetrics().horizontalAdvance(
                cell.column == 0 ? QStringLiteral("-20000.00Hz") : QStringLiteral("-200.00dBFS")));
            Values[channel][row] = value;
            grid->addWidget(value, cell.line, 1 + 2 * channel + cell.column);
        }
    }

    const auto combo = [this](const char* name, const QStringList& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        return box;
    };
    // Scale and Weighting read these boxes by index, so the order of the items decides what a
    // choice means.
    ScaleBox = combo("ScaleBox", {QStringLiteral("dBV"), QStringLiteral("dBFS")});
    WeightingBox = combo("WeightingBox", {QStringLiteral("none"), QStringLiteral("A")});
    auto* controls = new QHBoxLayout;
    for (const auto& [caption, box] : {std::pair{"Level", ScaleBox}, std::pair{"Weighting", WeightingBox}}) {
        controls->addWidget(new QLabel(QString::fromLatin1(caption) + QStringLiteral(" :"), this));
        controls->addWidget(box);
        controls->addSpacing(12);
    }
    controls->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(4);
    layout->addLayout(controls);

    // Connected only now because adding the first item to an empty box already changes its index.
    // A new scale brings no calibration factor with it, so the last one is used again.
    connect(ScaleBox, &QComboBox::currentIndexChanged, this, [this] { Update(m_calFactor); });
    connect(WeightingBox, &QComboBox::currentIndexChanged, this, [this] {
        // Set first, because Update reads its figures from the analysis.
        m_analysis.setWeighting(Weighting());
        Update(m_calFactor);
    });
    const auto bind = [this](const QKeySequence& keys, void (DistortionWindow::*action)()) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(QStringLiteral("Ctrl+C")), &DistortionWindow::CopyFigures);
    bind(QKeySequence(QStringLiteral("Ctrl+E")), &DistortionWindow::SaveFiguresAs);
    // Replaces the dashes and hides the columns of a channel not shown before the window first
    // appears. The factor is still the initial 1.0 until a caller passes another.
    Update(m_calFactor);
}

// Any index other than 1 counts as dBV, even the -1 of a box without a selection; Weighting falls
// back to none in the same way.
LevelScale DistortionWindow::Scale() const
{
    return ScaleBox->currentIndex() == 1 ? LevelScale::Dbfs : LevelScale::Dbv;
}

NoiseWeighting DistortionWindow::Weighting() const
{
    return WeightingBox->currentIndex() == 1 ? NoiseWeighting::A : NoiseWeighting::None;
}

void DistortionWindow::Update(double calFactor)
{
    // Kept for the combo box handlers and for Columns, which are not given a factor.
    m_calFactor = calFactor;
    bool resized = false;
    for (int channel = 0; channel < 2; ++channel) {
        const bool shown = m_analysis.shown(channel);
        // Asks whether the header would be visible if the window were. A plain isVisible is false
        // for every label while the window is hidden, so each update then would take a shown
        // channel for a changed one.
        if (Headers[channel]->isVisibleTo(this) != shown) {
            Headers[channel]->setVisible(shown);
            for (QLabel* value : Values[channel])
                value->setVisible(shown);
            resized = true;
        }
        // A hidden channel keeps its old texts. They are not seen again, because the call that
        // shows its labels goes on to rewrite them.
        if (!shown)
            continue;
        m_texts[channel].set(m_analysis.figures(channel), Scale(), calFactor);
        for (int row = 0; row < DistortionRows; ++row) {
            const QString text = QString::fromStdString(m_texts[channel].rows[static_cast<std::size_t>(row)]);
            if (Values[channel][row]->text() != text)
                Values[channel][row]->setText(text);
        }
    }
    // Refitted only when columns came or went, so a size the user gave the window survives
    // ordinary updates.
    if (resized)
        adjustSize();
}

// Reads the analysis again instead of the labels, with the scale chosen now and the factor of the
// last Update. Empty when neither channel is shown.
std::vector<DistortionColumn> DistortionWindow::Columns() const
{
    std::vector<DistortionColumn> columns;
    for (int channel = 0; channel < 2; ++channel) {
        // The heading follows the channel, not the position: with only CH2 shown, the single
        // column is still called CH2.
        if (m_analysis.shown(channel))
            columns.push_back({channel == 0 ? "CH1" : "CH2",
                               distortionValues(m_analysis.figures(channel), Scale(), m_calFactor)});
    }
    return columns;
}

void DistortionWindow::CopyFigures()
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(distortionCopyText(Columns(), Weighting())));
}

void DistortionWindow::SaveFiguresAs()
{
    // Taken now: buffers go on arriving while the dialog is open.
    const std::string table = distortionCsv(Columns(), Weighting());
    // Also stores the chosen folder in m_folder, where the next save from this window starts.
    const QString path = AskSavePath(this, m_folder, QStringLiteral("Save distortion figures"),
                                     QStringLiteral("CSV table (*.csv)"),
                                     TimedFileName(QStringLiteral("distortion"), QStringLiteral("csv")),
                                     QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // WriteTable returns an empty string on success, so any text is the reason to show.
    if (const QString reason = WriteTable(table, path); !reason.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Save distortion figures"),
                             QStringLiteral("Could not write \"%1\":\n%2").arg(QDir::toNativeSeparators(path), reason));
}
