// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SpectrumWindow.h"

#include "analysis/AnalysisCycle.h"
#include "analysis/LevelAxis.h"
#include "analysis/SpectrumCsv.h"
#include "display/DisplayGlobals.h"
#include "shell/Exporter.h"
#include "shell/FormStyle.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int LeftMargin = 44;   // the level labels
constexpr int BottomMargin = 20; // the frequency labels
constexpr int OtherMargin = 10;  // room for half a label above the top line

QColor color(Rgb value)
{
    return QColor::fromRgb(value);
}

} // namespace

SpectrumPlot::SpectrumPlot(const AnalysisCycle& analysis, QWidget* parent)
    : QWidget(parent), m_analysis(analysis)
{
    setObjectName(QStringLiteral("SpectrumPlot"));
    setMinimumSize(320, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect SpectrumPlot::PlotArea() const
{
    return QRect(LeftMargin, OtherMargin, width() - LeftMargin - OtherMargin,
                 height() - OtherMargin - BottomMargin);
}

void SpectrumPlot::DrawGrid(QPainter& painter, const FrequencyAxis& frequencies, const LevelAxis& levels) const
{
    const QRect area = PlotArea();
    painter.fillRect(rect(), palette().window());
    painter.fillRect(area, color(BackColor));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    for (const GridLine& line : levels.gridLines()) {
        const double y = area.top() + levels.toPixel(line.value);
        painter.setPen(QPen(color(GridColor), 0, Qt::DotLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        if (static_cast<int>(line.value) % 20 == 0) {
            painter.setPen(palette().windowText().color());
            const QString text = QString::number(static_cast<int>(line.value));
            painter.drawText(QRectF(0, y - metrics.height() / 2.0, LeftMargin - 4, metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }
    for (const GridLine& line : frequencies.gridLines()) {
        const double x = area.left() + frequencies.toPixel(line.value);
        painter.setPen(QPen(color(GridColor), 0, line.major ? Qt::SolidLine : Qt::DotLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        if (line.major || m_axis == FrequencyAxis::Logarithmic) {
            painter.setPen(palette().windowText().color());
            const QString text = QString::fromStdString(FrequencyAxis::label(line.value));
            const double width = metrics.horizontalAdvance(text);
            painter.drawText(QPointF(x - width / 2, area.bottom() + metrics.ascent() + 3), text);
        }
    }
}

void SpectrumPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = PlotArea();
    const FrequencyAxis frequencies(m_axis, area.width());
    const LevelAxis levels(area.height());

    // The grid and its labels change only with the size, the axis and the
    // colours: drawn once into a picture at the screen's pixel ratio, which
    // each painting copies.
    const GridLook look{size(),
                        devicePixelRatioF(),
                        m_axis,
                        BackColor,
                        GridColor,
                        palette().window().color().rgba(),
                        palette().windowText().color().rgba(),
                        font().key()};
    if (m_grid.isNull() || !(look == m_gridLook)) {
        m_grid = QPixmap(size() * look.pixelRatio);
        m_grid.setDevicePixelRatio(look.pixelRatio);
        QPainter gridPainter(&m_grid);
        DrawGrid(gridPainter, frequencies, levels);
        m_gridLook = look;
    }
    painter.drawPixmap(0, 0, m_grid);

    // The spectra: where several bins share a column, the strongest shows.
    const SpectrumAnalyzer& spectrum = m_analysis.spectrum();
    if (spectrum.buffersAveraged() == 0)
        return;
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool sameColors = Ch1Color == Ch2Color;
    m_columns.setAxis(frequencies);
    for (int channel = 1; channel >= 0; --channel) {
        m_columns.strongest(spectrum, channel, m_strongest);
        m_trace.clear();
        for (int column = 0; column < m_columns.columns(); ++column) {
            const double power = m_strongest[static_cast<std::size_t>(column)];
            if (power == SpectrumColumns::Empty)
                continue;
            const double level = SpectrumAnalyzer::toDb(power, m_scale, m_analysis.calFactor());
            m_trace.append(QPointF(area.left() + column + 0.5, area.top() + levels.toPixel(level)));
        }
        QColor color = ::color(channel == 0 ? Ch1Color : Ch2Color);
        // In the scheme where both traces are green, CH2 shows fainter.
        if (sameColors && channel == 1)
            color.setAlpha(140);
        // A cosmetic pen, one logical pixel wide at any pixel ratio: the
        // painter strokes it far faster than a pen that scales.
        QPen pen(color, devicePixelRatioF());
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(m_trace);
    }
}

SpectrumWindow::SpectrumWindow(AnalysisCycle& analysis, QWidget* parent)
    : QWidget(parent, Qt::Window), m_analysis(analysis)
{
    setObjectName(QStringLiteral("SpectrumWindow"));
    setWindowTitle(QStringLiteral("Spectrum"));
    setFont(FormFont());
    Plot = new SpectrumPlot(analysis, this);

    const auto combo = [this](const char* name, const QStringList& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        return box;
    };
    ScaleBox = combo("ScaleBox", {QStringLiteral("dBV"), QStringLiteral("dBFS")});
    AxisBox = combo("AxisBox", {QStringLiteral("logarithmic"), QStringLiteral("linear")});
    AveragingBox = combo("AveragingBox", {QStringLiteral("off"), QStringLiteral("4"), QStringLiteral("16")});
    for (int channel = 0; channel < 2; ++channel) {
        PeakLabels[channel] = new QLabel(this);
        PeakLabels[channel]->setObjectName(channel == 0 ? QStringLiteral("Ch1PeakLabel")
                                                        : QStringLiteral("Ch2PeakLabel"));
    }

    auto* controls = new QHBoxLayout;
    for (const auto& [caption, box] : {std::pair{"Level", ScaleBox}, std::pair{"Frequency", AxisBox},
                                       std::pair{"Averaging", AveragingBox}}) {
        controls->addWidget(new QLabel(QString::fromLatin1(caption) + QStringLiteral(" :"), this));
        controls->addWidget(box);
        controls->addSpacing(12);
    }
    controls->addStretch();
    auto* peaks = new QHBoxLayout;
    peaks->addWidget(PeakLabels[0]);
    peaks->addSpacing(24);
    peaks->addWidget(PeakLabels[1]);
    peaks->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Plot, 1);
    layout->addLayout(peaks);
    layout->addLayout(controls);

    connect(ScaleBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const LevelScale scale = index == 1 ? LevelScale::Dbfs : LevelScale::Dbv;
        Plot->SetScale(scale);
        m_analysis.setLevelScale(scale);
        Update();
    });
    connect(AxisBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        Plot->SetAxis(index == 1 ? FrequencyAxis::Linear : FrequencyAxis::Logarithmic);
        Plot->update();
    });
    connect(AveragingBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const SpectrumAveraging averaging[] = {SpectrumAveraging::Off, SpectrumAveraging::Four,
                                               SpectrumAveraging::Sixteen};
        m_analysis.setAveraging(averaging[std::clamp(index, 0, 2)]);
    });
    const auto bind = [this](const char* keys, void (SpectrumWindow::*action)()) {
        auto* shortcut = new QShortcut(QKeySequence(QLatin1String(keys)), this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind("Ctrl+E", &SpectrumWindow::SaveSpectrumAs);
    bind("Ctrl+S", &SpectrumWindow::SavePictureAs);
    resize(680, 460);
    Update();
}

void SpectrumWindow::Update()
{
    for (int channel = 0; channel < 2; ++channel) {
        const SpectrumPeakTexts& peak = m_analysis.peakTexts(channel);
        const QString text = QStringLiteral("<span style='color:%1'>\u25A0</span> CH%2 peak : %3  %4")
                                 .arg(color(channel == 0 ? Ch1Color : Ch2Color).name())
                                 .arg(channel + 1)
                                 .arg(QString::fromStdString(peak.frequency), QString::fromStdString(peak.level));
        if (PeakLabels[channel]->text() != text)
            PeakLabels[channel]->setText(text);
    }
    Plot->update();
}

void SpectrumWindow::SaveSpectrumAs()
{
    // Taken now: buffers go on arriving while the dialog is open.
    const std::string table = spectrumCsv(m_analysis.spectrum(), Plot->Scale(), m_analysis.calFactor());
    const QString path = AskSavePath(this, m_folder, QStringLiteral("Save spectrum"), QStringLiteral("CSV table (*.csv)"),
                                     TimedFileName(QStringLiteral("spectrum"), QStringLiteral("csv")), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString notice;
    const QString failure = WriteTable(table, path, &notice);
    ReportSave(this, QStringLiteral("Save spectrum"), path, failure, notice);
}

void SpectrumWindow::SavePictureAs()
{
    const QImage picture = Plot->grab().toImage();
    const QString path = AskSavePath(this, m_folder, QStringLiteral("Save spectrum picture"),
                                     QStringLiteral("PNG image (*.png)"),
                                     TimedFileName(QStringLiteral("spectrum"), QStringLiteral("png")), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    QString notice;
    const QString failure = WritePicture(picture, path, &notice);
    ReportSave(this, QStringLiteral("Save spectrum picture"), path, failure, notice);
}
