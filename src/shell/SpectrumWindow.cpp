// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SpectrumWindow.h"

#include "analysis/AnalysisCycle.h"
#include "analysis/ChannelColors.h"
#include "analysis/LevelAxis.h"
#include "analysis/OctaveBandCsv.h"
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

// Shows the averaged spectra of both channels as traces or as octave band bars, with peak labels,
// controls and exports. The window owns no measurement data: it and its plot read a shared
// AnalysisCycle, and Update refreshes the peak texts and requests a repaint. Each repaint copies a
// cached grid picture and draws the current traces or bars over it. Whether the plot has bands set
// also decides the frequency labels and which table is exported. The level scale is held by both
// the plot and the analysis, so the two must be changed together.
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
    // Qt leaves the background alone, so each paint has to fill the whole widget; the copied grid
    // picture does so.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect SpectrumPlot::PlotArea() const
{
    // At the minimum size of 320 x 200 the area is 266 x 170: 44 and 10 go off the width, 10 and
    // 20 off the height.
    return QRect(LeftMargin, OtherMargin, width() - LeftMargin - OtherMargin,
                 height() - OtherMargin - BottomMargin);
}

void SpectrumPlot::DrawGrid(QPainter& painter, const FrequencyAxis& frequencies, const LevelAxis& levels) const
{
    const QRect area = PlotArea();
    // The window colour goes over everything first and the plot's background over its area after
    // that; the other order would hide the background.
    painter.fillRect(rect(), palette().window());
    painter.fillRect(area, color(BackColor));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    for (const GridLine& line : levels.gridLines()) {
        const double y = area.top() + levels.toPixel(line.value);
        // A pen of width 0 is cosmetic in Qt: one device pixel, whatever the pixel ratio.
        painter.setPen(QPen(color(GridColor), 0, Qt::DotLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        // Every level line is drawn, but only multiples of 20 get a label: -40 does, -50 does not.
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
        // With bands on, their names take this strip instead. On the linear axis only major lines
        // are labelled, on the logarithmic one all of them.
        if (!m_bands && (line.major || m_axis == FrequencyAxis::Logarithmic)) {
            painter.setPen(palette().windowText().color());
            const QString text = QString::fromStdString(FrequencyAxis::label(line.value));
            const double width = metrics.horizontalAdvance(text);
            painter.drawText(QPointF(x - width / 2, area.bottom() + metrics.ascent() + 3), text);
        }
    }
    if (m_bands)
        DrawBandLabels(painter, frequencies);
}

void SpectrumPlot::DrawBandLabels(QPainter& painter, const FrequencyAxis& frequencies) const
{
    // Under the bands their names: every band's where they fit, else every
    // second, third, ... band's, counted from the band at 1 kHz, so that a
    // third-octave axis shows the octaves.
    const QRect area = PlotArea();
    const QFontMetrics metrics(font());
    const std::vector<OctaveBand>& bands = m_bands->bands();
    const int count = static_cast<int>(bands.size());
    // Nearness is measured on the logarithm of the ratio, so 500 Hz and 2 kHz count as equally far
    // from 1 kHz. On a tie the earlier band stays.
    int anchor = 0;
    for (int band = 0; band < count; ++band)
        if (std::abs(std::log(bands[static_cast<std::size_t>(band)].centreHz / 1000.0))
            < std::abs(std::log(bands[static_cast<std::size_t>(anchor)].centreHz / 1000.0)))
            anchor = band;
    // The left and right edges a band's label would have in widget coordinates, centred on the
    // band's centre frequency; used for both the fitting test and the drawing.
    const auto place = [&](int band) {
        const OctaveBand& b = bands[static_cast<std::size_t>(band)];
        const double x = area.left() + frequencies.toPixel(b.centreHz);
        const double width = metrics.horizontalAdvance(QString::fromStdString(b.label));
        return std::pair{x - width / 2, x + width / 2};
    };
    const double gap = metrics.horizontalAdvance(QLatin1Char(' '));
    int stride = 1;
    // Tries ever wider strides until no label touches the one before. If none fits, the last, 24,
    // is used all the same.
    for (int candidate : {1, 2, 3, 6, 12, 24}) {
        stride = candidate;
        bool fits = true;
        // Far to the left, so the first label of each attempt always fits.
        double free = -1e9;
        // Starting at the remainder keeps the anchor among the labelled bands: with the anchor at
        // 17 and a stride of 3, the labels go to 2, 5, 8, 11, 14, 17 and on.
        for (int band = anchor % candidate; band < count && fits; band += candidate) {
            const auto [left, right] = place(band);
            fits = left >= free;
            free = right + gap;
        }
        if (fits)
            break;
    }
    painter.setPen(palette().windowText().color());
    for (int band = anchor % stride; band < count; band += stride) {
        // A label that would be cut off at the widget's edge is left out; the others keep their
        // places.
        const auto [left, right] = place(band);
        if (left < 0 || right > width())
            continue;
        painter.drawText(QPointF(left, area.bottom() + metrics.ascent() + 3),
                         QString::fromStdString(bands[static_cast<std::size_t>(band)].label));
    }
}

// A fraction of 0 switches back to the traces; any other value builds a new set of bands. The
// fraction is part of the grid's look, so the next paint also redraws the labels.
void SpectrumPlot::SetBands(int fraction)
{
    if (fraction == 0)
        m_bands.reset();
    else
        m_bands.emplace(fraction);
    update();
}

void SpectrumPlot::DrawBands(QPainter& painter, const FrequencyAxis& frequencies, const LevelAxis& levels)
{
    // Each band a bar per channel from the bottom up to its level, CH1 in
    // the left half of the band's width and CH2 in the right, a pixel apart
    // from the next band.
    const QRect area = PlotArea();
    const double bottom = area.top() + area.height();
    // bandPowers gets a bare pointer, so the buffer must have room for every band before the call.
    m_bandPowers.resize(static_cast<std::size_t>(m_bands->count()));
    for (int channel = 0; channel < 2; ++channel) {
        m_analysis.bandPowers(*m_bands, channel, m_bandPowers.data());
        const QColor fill = color(channel == 0 ? Ch1AnalysisColor : Ch2AnalysisColor);
        for (int band = 0; band < m_bands->count(); ++band) {
            const OctaveBand& b = m_bands->bands()[static_cast<std::size_t>(band)];
            // Half a pixel off each side makes the gap: a band from pixel 100 to 120 is filled
            // from 100.5 to 119.5, split at 110, and the next one starts at 120.5.
            const double left = area.left() + frequencies.toPixel(b.lowerHz) + 0.5;
            const double right = area.left() + frequencies.toPixel(b.upperHz) - 0.5;
            const double middle = (left + right) / 2;
            const double level = SpectrumAnalyzer::toDb(m_bandPowers[static_cast<std::size_t>(band)], m_scale,
                                                        m_analysis.calFactor());
            // Levels above the axis are cut at the top edge; a bar whose top is at or below the
            // bottom edge has nothing to show and is skipped.
            const double top = std::max<double>(area.top(), area.top() + levels.toPixel(level));
            if (top >= bottom)
                continue;
            const QRectF bar = channel == 0 ? QRectF(QPointF(left, top), QPointF(middle, bottom))
                                            : QRectF(QPointF(middle, top), QPointF(right, bottom));
            painter.fillRect(bar, fill);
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
                        font().key(),
                        m_bands ? m_bands->fraction() : 0};
    // The look is compared as a whole, so whatever else DrawGrid comes to depend on has to be
    // added to GridLook, or the old picture would stay on screen.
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
    // Before the first buffer is averaged there are no levels to draw, and the empty grid stays.
    if (spectrum.buffersAveraged() == 0)
        return;
    painter.setClipRect(area);
    if (m_bands) {
        DrawBands(painter, frequencies, levels);
        return;
    }
    // Set after the band branch, so it applies to the traces and not to the bars.
    painter.setRenderHint(QPainter::Antialiasing);
    // The columns must know the current axis before strongest sorts the bins into them.
    m_columns.setAxis(frequencies);
    // CH2 is drawn first, so CH1 lies on top where the traces cross.
    for (int channel = 1; channel >= 0; --channel) {
        m_columns.strongest(spectrum, channel, m_strongest);
        m_trace.clear();
        for (int column = 0; column < m_columns.columns(); ++column) {
            const double power = m_strongest[static_cast<std::size_t>(column)];
            // A column without a bin holds a marker, not a power, and must be left out before the
            // conversion to dB. The line then runs straight between its neighbours.
            if (power == SpectrumColumns::Empty)
                continue;
            const double level = SpectrumAnalyzer::toDb(power, m_scale, m_analysis.calFactor());
            m_trace.append(QPointF(area.left() + column + 0.5, area.top() + levels.toPixel(level)));
        }
        // The variable hides the function of the same name from its own initialiser on, so the
        // function needs the leading colons.
        const QColor color = ::color(channel == 0 ? Ch1AnalysisColor : Ch2AnalysisColor);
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

    // The items are added before any handler is connected, so filling a box does not run its
    // handler.
    const auto combo = [this](const char* name, const QStringList& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        return box;
    };
    ScaleBox = combo("ScaleBox", {QStringLiteral("dBV"), QStringLiteral("dBFS")});
    AxisBox = combo("AxisBox", {QStringLiteral("logarithmic"), QStringLiteral("linear")});
    AveragingBox = combo("AveragingBox", {QStringLiteral("off"), QStringLiteral("4"), QStringLiteral("16")});
    BandsBox = combo("BandsBox", {QStringLiteral("off"), QStringLiteral("1/1 octave"), QStringLiteral("1/3 octave"),
                                  QStringLiteral("1/6 octave")});
    for (int channel = 0; channel < 2; ++channel) {
        PeakLabels[channel] = new QLabel(this);
        PeakLabels[channel]->setObjectName(channel == 0 ? QStringLiteral("Ch1PeakLabel")
                                                        : QStringLiteral("Ch2PeakLabel"));
    }

    auto* controls = new QHBoxLayout;
    for (const auto& [caption, box] : {std::pair{"Level", ScaleBox}, std::pair{"Frequency", AxisBox},
                                       std::pair{"Averaging", AveragingBox}, std::pair{"Bands", BandsBox}}) {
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

    // The plot uses the scale for its curves, the analysis for the peak texts. Update comes last,
    // so the labels are read under the new scale.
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
        // In the order of the box's items. The clamp also covers -1, which Qt sends when nothing
        // is selected, and turns it into "off".
        const SpectrumAveraging averaging[] = {SpectrumAveraging::Off, SpectrumAveraging::Four,
                                               SpectrumAveraging::Sixteen};
        m_analysis.setAveraging(averaging[std::clamp(index, 0, 2)]);
    });
    connect(BandsBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Bands per octave in the order of the box's items; 0 switches the bands off.
        const int fractions[] = {0, 1, 3, 6};
        Plot->SetBands(fractions[std::clamp(index, 0, 3)]);
    });
    const auto bind = [this](const char* keys, void (SpectrumWindow::*action)()) {
        auto* shortcut = new QShortcut(QKeySequence(QLatin1String(keys)), this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind("Ctrl+E", &SpectrumWindow::SaveSpectrumAs);
    bind("Ctrl+S", &SpectrumWindow::SavePictureAs);
    resize(680, 460);
    // Fills the peak labels once, so they are not blank until the next update.
    Update();
}

void SpectrumWindow::Update()
{
    for (int channel = 0; channel < 2; ++channel) {
        const SpectrumPeakTexts& peak = m_analysis.peakTexts(channel);
        // The last call passes both peak texts together, so Qt replaces %3 and %4 in one pass and
        // a percent sign in one text cannot be taken for a placeholder.
        const QString text = QStringLiteral("<span style='color:%1'>\u25A0</span> CH%2 peak : %3  %4")
                                 .arg(color(channel == 0 ? Ch1AnalysisColor : Ch2AnalysisColor).name())
                                 .arg(channel + 1)
                                 .arg(QString::fromStdString(peak.frequency), QString::fromStdString(peak.level));
        if (PeakLabels[channel]->text() != text)
            PeakLabels[channel]->setText(text);
    }
    // The plot is repainted even when both peak texts stayed the same, since the rest of the
    // spectrum may have changed.
    Plot->update();
}

// The export follows the display: one table of bands while bars are shown, otherwise one of the
// spectrum, both in the scale chosen for the plot.
std::string SpectrumWindow::Table() const
{
    if (const OctaveBands* bands = Plot->Bands())
        return octaveBandCsv(*bands, m_analysis, Plot->Scale());
    return spectrumCsv(m_analysis.spectrum(), Plot->Scale(), m_analysis.calFactor());
}

void SpectrumWindow::SaveSpectrumAs()
{
    // Taken now: buffers go on arriving while the dialog is open.
    const std::string table = Table();
    const QString path = AskSavePath(this, m_folder, QStringLiteral("Save spectrum"), QStringLiteral("CSV table (*.csv)"),
                                     TimedFileName(QStringLiteral("spectrum"), QStringLiteral("csv")), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString notice;
    // The return value carries the failure and the pointer a separate notice; ReportSave receives
    // both, whatever the outcome.
    const QString failure = WriteTable(table, path, &notice);
    ReportSave(this, QStringLiteral("Save spectrum"), path, failure, notice);
}

void SpectrumWindow::SavePictureAs()
{
    // The picture is taken before the dialog for the same reason as the table: the plot goes on
    // changing while a name is chosen.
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
