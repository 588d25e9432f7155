// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SpectrogramPlot.h"

#include "analysis/Spectrogram.h"
#include "analysis/SpectrogramColorMap.h"
#include "analysis/SpectrogramTimeAxis.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Paints a spectrogram from two cached pictures: a frame with labels, ticks and colour scale, and
// an image used as a ring with one pixel column per spectrogram column. The setters only mark the
// ring stale and ask for a repaint; EnsureImage then decides between drawing the newly made
// columns and rebuilding everything. New data comes in through AddColumns, which updates the ring
// before it requests the repaint. Painting and the pointer readout both call EnsureImage first,
// because they rely on the row mapping and the slots it leaves behind. m_drawn holds the column
// count the ring matches, and column n lives in slot n modulo the ring's width.
constexpr int LeftMargin = 44;   // the frequency labels
constexpr int TopMargin = 18;    // the colour scale's caption
constexpr int BottomMargin = 22; // the time labels
constexpr int ScaleGap = 12;     // between the picture and the colour scale
constexpr int ScaleWidth = 14;
constexpr int RightMargin = ScaleGap + ScaleWidth + 40; // the scale and its labels
constexpr QRgb NoColumn = 0xFF000000;                   // black: nothing recorded there yet

// QImage's RGB32 format expects the top byte to be 0xFF, so it is set here for each pixel written
// directly.
QRgb opaque(Rgb color)
{
    return 0xFF000000u | color;
}

// A step between the colour scale's labels that gives at most 8 of them.
int labelStep(double range)
{
    // The first step that divides the range into 8 parts or fewer wins: for 120 dB, 5 gives 24 and
    // 10 gives 12, so 20 is taken with 6.
    for (int step : {5, 10, 20, 30, 40, 50})
        if (range / step <= 8.0)
            return step;
    // Reached for ranges above 400 dB, where even 50 gives more than 8 parts.
    return 100;
}

} // namespace

SpectrogramPlot::SpectrogramPlot(const Spectrogram& spectrogram, QWidget* parent)
    : QWidget(parent), m_spectrogram(spectrogram)
{
    setObjectName(QStringLiteral("SpectrogramPlot"));
    setMinimumSize(360, 220);
    // Qt does not erase the background before painting, so paintEvent has to cover the whole
    // widget; the frame picture does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would arrive only while a mouse button is held.
    setMouseTracking(true);
}

QRect SpectrogramPlot::PictureArea() const
{
    // At the minimum size of 360 x 220 this leaves 250 x 180: 44 and 66 go off the width, 18 and
    // 22 off the height.
    return QRect(LeftMargin, TopMargin, width() - LeftMargin - RightMargin, height() - TopMargin - BottomMargin);
}

void SpectrogramPlot::SetAxis(FrequencyAxis::Scale axis)
{
    m_axis = axis;
    // The axis decides which frequency each row shows, so no pixel already drawn can be kept.
    m_stale = true;
    update();
}

void SpectrogramPlot::SetSpan(int seconds)
{
    m_span = seconds;
    m_stale = true;
    update();
}

void SpectrogramPlot::SetRange(double floorDb, double ceilingDb)
{
    m_floorDb = floorDb;
    m_ceilingDb = ceilingDb;
    m_stale = true;
    update();
}

void SpectrogramPlot::Redraw()
{
    m_stale = true;
    update();
    ReportPointer();
}

void SpectrogramPlot::EnsureImage()
{
    const QRect area = PictureArea();
    const SpectrogramTimeAxis time(m_span, std::max(1, area.width()));
    // One row per device pixel: a height of 180 at a pixel ratio of 1.5 gives 270 rows.
    const int rows = std::max(2, static_cast<int>(std::lround(area.height() * devicePixelRatioF())));
    const long long made = m_spectrogram.columnsMade();
    // The ring can be continued only if its size still fits and the column count has not gone
    // back; a smaller count would no longer match the slots.
    if (!m_stale && m_image.width() == time.columns() && m_image.height() == rows && made >= m_drawn) {
        // Only the columns made since: each into its slot.
        const int ringSize = m_image.width();
        // With a ring of 500, 1000 columns drawn and 1003 made, columns 1000 to 1002 go to slots 0
        // to 2 with ages 2, 1 and 0. If more than a whole ring was made meanwhile, the start moves
        // up, since earlier columns would be overwritten anyway.
        for (long long column = std::max(m_drawn, made - ringSize); column < made; ++column)
            DrawColumn(static_cast<int>(column % ringSize), static_cast<int>(made - 1 - column));
        m_drawn = made;
        return;
    }
    // DrawColumn needs the row mapping and a level buffer of this many rows, so both are set
    // before any column is drawn.
    m_rows.setAxis(m_axis, rows);
    m_levels.resize(static_cast<std::size_t>(rows));
    if (m_image.width() != time.columns() || m_image.height() != rows)
        m_image = QImage(time.columns(), rows, QImage::Format_RGB32);
    m_image.fill(NoColumn);
    const int held = std::min(m_spectrogram.columnsHeld(), m_image.width());
    // Goes back from the newest column with the same slot rule as above, so that later incremental
    // drawing continues seamlessly.
    for (int age = 0; age < held; ++age)
        DrawColumn(static_cast<int>((made - 1 - age) % m_image.width()), age);
    m_drawn = made;
    m_stale = false;
}

void SpectrogramPlot::DrawColumn(int slot, int age)
{
    m_rows.levels(m_spectrogram.column(age), m_levels.data());
    uchar* bits = m_image.bits();
    // The stride counts bytes, so it is applied to the byte pointer before the cast to pixels.
    const qsizetype stride = m_image.bytesPerLine();
    for (int row = 0; row < m_image.height(); ++row) {
        const Rgb color = SpectrogramColorMap::colorOf(m_levels[static_cast<std::size_t>(row)], m_floorDb, m_ceilingDb);
        reinterpret_cast<QRgb*>(bits + row * stride)[slot] = opaque(color);
    }
}

void SpectrogramPlot::AddColumns()
{
    if (m_spectrogram.columnsMade() == m_drawn)
        return;
    EnsureImage();
    update(PictureArea());
    // The picture moves on under a resting pointer, so its readout changes without a mouse event.
    ReportPointer();
}

SpectrogramPoint SpectrogramPlot::PointAt(QPoint position) const
{
    const QRect area = PictureArea();
    const SpectrogramTimeAxis time(m_span, std::max(1, area.width()));
    const double x = position.x() - area.left() + 0.5;
    // Rows are device pixels: 10 logical pixels below the top at a ratio of 1.5, the pixel's
    // centre is at 15.75, which is row 15.
    const int row = static_cast<int>(std::floor((position.y() - area.top() + 0.5) * devicePixelRatioF()));
    return spectrogramPointAt(m_spectrogram, m_rows, time, x, row);
}

void SpectrogramPlot::ReportPointer()
{
    if (m_pointer.x() < 0)
        return;
    // PointAt is const and reads m_rows as it finds it, so the mapping must be brought up to date
    // first.
    EnsureImage();
    emit PointerMoved(PointAt(m_pointer));
}

void SpectrogramPlot::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position().toPoint();
    ReportPointer();
}

void SpectrogramPlot::leaveEvent(QEvent*)
{
    m_pointer = QPoint(-1, -1);
    emit PointerMoved(SpectrogramPoint());
}

void SpectrogramPlot::DrawFrame(QPainter& painter) const
{
    const QRect area = PictureArea();
    const QColor text = palette().windowText().color();
    painter.fillRect(rect(), palette().window());
    painter.setFont(font());
    const QFontMetrics metrics(font());

    // Frequency, up the left side.
    const FrequencyAxis frequencies(m_axis, area.height());
    for (const GridLine& line : frequencies.gridLines()) {
        if (!line.major && m_axis == FrequencyAxis::Linear)
            continue;
        // Frequency pixels count upwards while widget coordinates count downwards; pixel 0 lands
        // in the middle of the bottom row.
        const double y = area.top() + area.height() - 1 - frequencies.toPixel(line.value) + 0.5;
        painter.setPen(text);
        painter.drawLine(QPointF(area.left() - 4, y), QPointF(area.left() - 1, y));
        painter.drawText(QRectF(0, y - metrics.height() / 2.0, area.left() - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(FrequencyAxis::label(line.value)));
    }
    painter.drawText(QRectF(0, 0, area.left() - 6, TopMargin), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Hz"));

    // Time, under the picture: the span on the left, now on the right.
    const SpectrogramTimeAxis time(m_span, area.width());
    for (const GridLine& line : time.gridLines()) {
        const double x = area.left() + time.toPixel(line.value) - 0.5;
        painter.drawLine(QPointF(x, area.bottom() + 1), QPointF(x, area.bottom() + 4));
        const QString label = line.value == 0.0 ? QStringLiteral("now")
                                                : QStringLiteral("%1 s ago").arg(static_cast<int>(line.value));
        const double width = metrics.horizontalAdvance(label);
        // Labels are centred on their tick, except at the two ends: "now" ends at its tick and the
        // full span starts at its own, so neither sticks out past the picture.
        double left = x - width / 2;
        if (line.value == 0.0)
            left = x - width;
        else if (line.value == m_span)
            left = x;
        painter.drawText(QPointF(left, area.bottom() + 5 + metrics.ascent()), label);
    }

    // The colour scale: the ceiling at the top, the floor at the bottom.
    const QRect bar(area.right() + 1 + ScaleGap, area.top(), ScaleWidth, area.height());
    // One pixel per colour entry, stretched to the bar when drawn. Image row 0 is the top, so the
    // entries go in backwards to put entry 0 at the floor.
    QImage colors(1, SpectrogramColorMap::Entries, QImage::Format_RGB32);
    for (int i = 0; i < SpectrogramColorMap::Entries; ++i)
        colors.setPixel(0, SpectrogramColorMap::Entries - 1 - i, opaque(SpectrogramColorMap::entry(i)));
    painter.drawImage(bar, colors);
    painter.setPen(text);
    painter.drawRect(QRectF(bar).adjusted(-0.5, -0.5, 0.5, 0.5));
    const double range = m_ceilingDb - m_floorDb;
    const int step = labelStep(range);
    // Starts at the first multiple of the step that is not below the floor: for -115 to 0 dB the
    // step is 20 and the first label -100. The small tolerance keeps the ceiling's label despite
    // rounding.
    for (double db = std::ceil(m_floorDb / step) * step; db <= m_ceilingDb + 1e-9; db += step) {
        const double y = bar.top() + (m_ceilingDb - db) / range * (bar.height() - 1) + 0.5;
        painter.drawLine(QPointF(bar.right() + 1, y), QPointF(bar.right() + 4, y));
        painter.drawText(QRectF(bar.right() + 6, y - metrics.height() / 2.0, RightMargin, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(static_cast<int>(db)));
    }
    painter.drawText(QRectF(bar.left() - 10, 0, RightMargin, TopMargin), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("dBFS"));
}

void SpectrogramPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const FrameLook look{size(), devicePixelRatioF(), m_axis, m_span, m_floorDb, m_ceilingDb, font().key()};
    if (m_frame.isNull() || !(look == m_frameLook)) {
        m_frame = QPixmap(size() * look.pixelRatio);
        m_frame.setDevicePixelRatio(look.pixelRatio);
        QPainter framePainter(&m_frame);
        DrawFrame(framePainter);
        m_frameLook = look;
    }
    painter.drawPixmap(0, 0, m_frame);

    // Rebuilding here rather than in the setters lets several changes before one repaint cost a
    // single redraw.
    EnsureImage();
    const QRect area = PictureArea();
    painter.setClipRect(area);
    painter.fillRect(area, QColor::fromRgb(NoColumn));
    const long long made = m_spectrogram.columnsMade();
    if (made == 0)
        return;
    // The ring's slots 0 to newest hold the newest columns, ending at the
    // right edge; the slots after it the older ones, left of them.
    const SpectrogramTimeAxis time(m_span, area.width());
    const double columnWidth = time.columnWidth();
    const int ringSize = m_image.width();
    // With 1003 columns made and a ring of 500, the newest is in slot 2: slots 0 to 2 form the
    // right piece and the 497 after them the left one.
    const int newest = static_cast<int>((made - 1) % ringSize);
    const double right = area.left() + area.width();
    const QRectF recent(right - (newest + 1) * columnWidth, area.top(), (newest + 1) * columnWidth, area.height());
    painter.drawImage(recent, m_image, QRectF(0, 0, newest + 1, m_image.height()));
    const int older = ringSize - newest - 1;
    // Slots after the newest hold data only once the ring has gone round; before that the black
    // fill stays visible.
    if (older > 0 && made > newest + 1) {
        const QRectF before(recent.left() - older * columnWidth, area.top(), older * columnWidth, area.height());
        painter.drawImage(before, m_image, QRectF(newest + 1, 0, older, m_image.height()));
    }
}
