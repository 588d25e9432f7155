// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ResponsePlot.h"

#include "response/ResponseAxes.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Paints gain and phase curves from data that SetTraces and SetMessage store; both only ask for a
// repaint, and paintEvent does the rest from scratch. It finds the span of the values, fits a
// level scale to each pane, then draws grid, labels, curves and legend in that order, later parts
// over earlier ones. GainArea fixes the left edge and width that PhaseArea copies, so one
// frequency scale serves both panes. The margins derive from the font's line height.
const QColor Background(255, 255, 255);
const QColor MajorGrid(176, 176, 176);
const QColor MinorGrid(216, 216, 216);
const QColor Text(0, 0, 0);

// Steps of the level scales and the fewest units they span.
const std::vector<double> GainSteps = {1, 2, 3, 5, 10, 20, 50};
const std::vector<double> PhaseSteps = {15, 30, 45, 90, 180, 360, 720, 1800};
constexpr double LeastGainSpan = 6.0;
constexpr double LeastPhaseSpan = 90.0;

// Rounds to a whole number first and tests the sign after, so -0.4 gives 0 and not a minus with a
// zero.
QString Number(double value)
{
    // A typographic minus, as the readouts write it.
    const long whole = std::lround(value);
    return whole < 0 ? QStringLiteral("\u2212%1").arg(-whole) : QString::number(whole);
}

// Starts inverted, so the first value taken sets both ends: 3 and then -5 give -5 to 3. With no
// value taken, low stays above high.
struct Range {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    void take(double value)
    {
        low = std::min(low, value);
        high = std::max(high, value);
    }
};

} // namespace

ResponsePlot::ResponsePlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResponsePlot"));
    // Qt then does not clear the widget before painting, so paintEvent has to cover the whole of
    // it, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize ResponsePlot::sizeHint() const
{
    const int line = fontMetrics().height();
    return {60 * line, 36 * line};
}

QSize ResponsePlot::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    return {30 * line, 20 * line};
}

void ResponsePlot::SetTraces(std::vector<Trace> traces, double lowHz, double highHz)
{
    m_traces = std::move(traces);
    m_lowHz = lowHz;
    // The frequency axis needs a span above zero: 1000 to 1000 Hz becomes 1000 to 2000 Hz.
    m_highHz = highHz > lowHz ? highHz : lowHz * 2.0;
    update();
}

void ResponsePlot::SetMessage(const QString& message)
{
    m_message = message;
    update();
}

// Measures a minus and four digits, the label for the largest phase step below zero, and adds one
// line height of space.
int ResponsePlot::LeftMargin() const
{
    return fontMetrics().horizontalAdvance(QStringLiteral("\u22121800")) + fontMetrics().height();
}

QRect ResponsePlot::GainArea() const
{
    const int line = fontMetrics().height();
    const int left = LeftMargin();
    const int width = std::max(2, this->width() - left - line);
    // Room for the pane titles above each pane and the frequencies below.
    const int usable = std::max(4, height() - 4 * line);
    // Three fifths of the usable height go to gain. With a line of 16 and a height of 576, usable
    // is 512, gain gets 307 from y 24, and PhaseArea is left 189 from y 355.
    const int gainHeight = usable * 3 / 5;
    return QRect(left, line + line / 2, width, gainHeight);
}

QRect ResponsePlot::PhaseArea() const
{
    const int line = fontMetrics().height();
    const QRect gain = GainArea();
    // QRect::bottom() is the last row inside, top + height - 1, hence the + 1. The line and a half
    // below it hold the phase title.
    const int top = gain.bottom() + 1 + line + line / 2;
    return QRect(gain.left(), top, gain.width(), std::max(2, height() - top - 2 * line));
}

void ResponsePlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Background);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int line = metrics.height();

    // The traces stay stored behind a message and show again once it is empty.
    if (!m_message.isEmpty()) {
        QFont larger = font();
        // A font sized in points reports a pixel size of -1 and gets 16 here; one of 14 pixels
        // grows to 21.
        larger.setPixelSize(font().pixelSize() > 0 ? font().pixelSize() * 3 / 2 : 16);
        painter.setFont(larger);
        painter.setPen(Text);
        painter.drawText(rect().adjusted(2 * line, 2 * line, -2 * line, -2 * line),
                         Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }

    // Both ranges span all traces, so overlays share one scale with the newest curve.
    Range gains;
    Range phases;
    for (const Trace& trace : m_traces) {
        for (const ResponsePoint& point : trace.points) {
            gains.take(point.gainDb);
            phases.take(point.phaseDeg);
        }
    }
    const QRect gainArea = GainArea();
    const QRect phaseArea = PhaseArea();
    const LogFrequencyScale frequencies(m_lowHz, m_highHz, gainArea.width());
    const LinearScale gainScale =
        LinearScale::fit(gains.low, gains.high, LeastGainSpan, GainSteps, 9, gainArea.height());
    const LinearScale phaseScale =
        LinearScale::fit(phases.low, phases.high, LeastPhaseSpan, PhaseSteps, 7, phaseArea.height());

    const auto drawPane = [&](const QRect& area, const LinearScale& scale, const QString& title) {
        painter.setPen(Text);
        painter.drawText(QPointF(area.left(), area.top() - metrics.descent() - 2), title);
        for (const PlotGridLine& grid : scale.gridLines()) {
            const double y = area.top() + scale.toPixel(grid.value);
            painter.setPen(QPen(grid.major ? MajorGrid : MinorGrid, 0));
            painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            // On a scale of more than six lines only the major ones get a number, which keeps the
            // labels apart.
            if (grid.major || scale.gridLines().size() <= 6) {
                painter.setPen(Text);
                painter.drawText(QRectF(0, y - line / 2.0, area.left() - line / 2.0, line),
                                 Qt::AlignRight | Qt::AlignVCenter, Number(grid.value));
            }
        }
        for (const PlotGridLine& grid : frequencies.gridLines()) {
            const double x = area.left() + frequencies.toPixel(grid.value);
            painter.setPen(QPen(grid.major ? MajorGrid : MinorGrid, 0));
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        }
        painter.setPen(QPen(MajorGrid, 0));
        painter.drawRect(area);
    };
    drawPane(gainArea, gainScale, QStringLiteral("Gain (dB)"));
    drawPane(phaseArea, phaseScale, QStringLiteral("Phase (\u00B0)"));
    painter.setPen(Text);
    for (const PlotGridLine& grid : frequencies.gridLines()) {
        const double x = gainArea.left() + frequencies.toPixel(grid.value);
        const QString text = QString::fromStdString(LogFrequencyScale::label(grid.value));
        painter.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2.0, phaseArea.bottom() + metrics.ascent() + 3),
                         text);
    }
    const QString unit = QStringLiteral("Hz");
    painter.drawText(QPointF(phaseArea.right() - metrics.horizontalAdvance(unit),
                             phaseArea.bottom() + metrics.ascent() + 3 + line),
                     unit);

    // Oldest first, so that the newest lies on top.
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Trace& trace : m_traces) {
        QPainterPath gainPath;
        QPainterPath phasePath;
        for (std::size_t i = 0; i < trace.points.size(); ++i) {
            const ResponsePoint& point = trace.points[i];
            const double x = gainArea.left() + frequencies.toPixel(point.hz);
            const QPointF gain(x, gainArea.top() + gainScale.toPixel(point.gainDb));
            const QPointF phase(x, phaseArea.top() + phaseScale.toPixel(point.phaseDeg));
            if (i == 0) {
                gainPath.moveTo(gain);
                phasePath.moveTo(phase);
            } else {
                gainPath.lineTo(gain);
                phasePath.lineTo(phase);
            }
        }
        QPen pen(QColor::fromRgb(trace.color), trace.newest ? 2.0 : 1.5, trace.style, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // The clip must not outlast the curves, or the legend would be cut to the phase pane. The
        // second setClipRect replaces the first instead of intersecting it.
        painter.save();
        painter.setClipRect(gainArea);
        painter.drawPath(gainPath);
        painter.setClipRect(phaseArea);
        painter.drawPath(phasePath);
        painter.restore();
    }

    // The legend, newest first, in the gain pane's lower left corner.
    painter.setRenderHint(QPainter::Antialiasing, false);
    int y = gainArea.bottom() - line / 2;
    // The traces run oldest first and y climbs by a line each time, so the newest ends up at the
    // top.
    for (auto trace = m_traces.begin(); trace != m_traces.end(); ++trace) {
        const int x = gainArea.left() + line / 2;
        const QRectF box(x, y - line, metrics.horizontalAdvance(trace->name) + 3.5 * line, line);
        // Hides grid and curves behind the entry, so the name stays readable.
        painter.fillRect(box, Background);
        painter.setPen(QPen(QColor::fromRgb(trace->color), trace->newest ? 2.0 : 1.5, trace->style));
        painter.drawLine(QPointF(x + 0.2 * line, y - line / 2.0), QPointF(x + 2.6 * line, y - line / 2.0));
        painter.setPen(Text);
        painter.drawText(QPointF(x + 3.0 * line, y - metrics.descent()), trace->name);
        y -= line;
    }
}
