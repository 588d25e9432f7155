// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/RasterCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>

namespace {

// The clipping arithmetic multiplies two coordinate differences of up to
// 2^32 each, which overflows 64 bits for extreme int coordinates.
__extension__ typedef __int128 Wide;

constexpr std::uint32_t OpaqueAlpha = 0xFF000000u;
constexpr Rgb RgbMask = 0x00FFFFFFu;

Wide ceilDiv(Wide numerator, Wide denominator) // denominator > 0
{
    return numerator >= 0 ? (numerator + denominator - 1) / denominator
                          : -((-numerator) / denominator);
}

struct Pattern {
    std::uint32_t onBits; // bit k set: the k-th pixel of a period is painted
    int period;
};

Pattern patternOf(PenStyle style)
{
    switch (style) {
    case PenStyle::Dot:
        return {0b1u, 2};
    case PenStyle::Dash:
        return {(1u << RasterCanvas::DashOn) - 1u, RasterCanvas::DashOn + RasterCanvas::DashOff};
    case PenStyle::Solid:
        break;
    }
    return {1u, 1};
}

// The Bresenham walk over an already clipped run of pixels: `at` indexes the
// first pixel and err is the decision value there.
template <bool Patterned>
void walk(std::uint32_t* pixels, std::ptrdiff_t at, std::int64_t count, std::int64_t err,
          std::int64_t errUp, std::int64_t errDown, std::ptrdiff_t majorStep,
          std::ptrdiff_t minorStep, std::uint32_t color, Pattern pattern, int phase)
{
    for (; count > 0; --count) {
        if constexpr (Patterned) {
            if ((pattern.onBits >> phase) & 1u)
                pixels[at] = color;
            if (++phase == pattern.period)
                phase = 0;
        } else {
            pixels[at] = color;
        }
        if (err > 0) {
            at += minorStep;
            err -= errDown;
        }
        err += errUp;
        at += majorStep;
    }
}

} // namespace

RasterCanvas::RasterCanvas(int width, int height, std::optional<Rgb> transparentColor)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height))
    , m_image(reinterpret_cast<uchar*>(m_pixels.data()), m_width, m_height,
              static_cast<qsizetype>(m_width) * 4, QImage::Format_ARGB32_Premultiplied)
{
    setTransparentColor(transparentColor);
    std::fill(m_pixels.begin(), m_pixels.end(), stored(rgb(0, 0, 0)));
    setFont(m_font);
}

std::uint32_t RasterCanvas::stored(Rgb color) const
{
    return m_transparentColor == color ? 0u : (OpaqueAlpha | color);
}

void RasterCanvas::setTransparentColor(std::optional<Rgb> color)
{
    m_transparentColor = color ? std::optional<Rgb>(*color & RgbMask) : std::nullopt;
    m_brushPixel = stored(m_brushColor);
    m_penPixel = stored(m_penColor);
    m_textPixel = stored(m_textColor);
}

Rgb RasterCanvas::pixel(int x, int y) const
{
    Q_ASSERT(x >= 0 && x < m_width && y >= 0 && y < m_height);
    const std::uint32_t value = m_pixels[static_cast<std::size_t>(y) * m_width + x];
    if (value == 0)
        return m_transparentColor.value_or(rgb(0, 0, 0));
    return value & RgbMask;
}

bool RasterCanvas::isTransparent(int x, int y) const
{
    Q_ASSERT(x >= 0 && x < m_width && y >= 0 && y < m_height);
    return m_pixels[static_cast<std::size_t>(y) * m_width + x] == 0;
}

void RasterCanvas::setBrushColor(Rgb color)
{
    m_brushColor = color & RgbMask;
    m_brushPixel = stored(m_brushColor);
}

void RasterCanvas::fillRect(int left, int top, int right, int bottom)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_width);
    bottom = std::min(bottom, m_height);
    if (left >= right || top >= bottom)
        return;
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* row = m_pixels.data() + static_cast<std::size_t>(y) * m_width;
        std::fill(row + left, row + right, m_brushPixel);
    }
}

void RasterCanvas::setPenColor(Rgb color)
{
    m_penColor = color & RgbMask;
    m_penPixel = stored(m_penColor);
}

void RasterCanvas::moveTo(int x, int y)
{
    m_penX = x;
    m_penY = y;
}

void RasterCanvas::lineTo(int x, int y)
{
    drawSegment(m_penX, m_penY, x, y);
    moveTo(x, y);
}

// Pixel i (0 <= i < M) of the segment sits i steps along the major axis and
// q(i) = floor((2*i*m + M - 1) / (2*M)) steps along the minor one, where M and
// m are the major and minor extents: i*m/M rounded to nearest, halves toward
// the start, which is what the classic error-term loop produces. q is
// monotonic, so the pixels inside the bitmap form one run of i, found here
// without visiting the pixels outside.
void RasterCanvas::drawSegment(int x0, int y0, int x1, int y1)
{
    const std::int64_t dx = std::int64_t{x1} - x0;
    const std::int64_t dy = std::int64_t{y1} - y0;
    if ((dx == 0 && dy == 0) || m_pixels.empty())
        return;

    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const std::int64_t majorDelta = xMajor ? dx : dy;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const std::int64_t major = majorDelta < 0 ? -majorDelta : majorDelta;
    const std::int64_t minor = minorDelta < 0 ? -minorDelta : minorDelta;
    const std::int64_t major0 = xMajor ? x0 : y0;
    const std::int64_t minor0 = xMajor ? y0 : x0;
    const std::int64_t majorSize = xMajor ? m_width : m_height;
    const std::int64_t minorSize = xMajor ? m_height : m_width;

    // A segment with both ends on the bitmap needs no clipping: every pixel
    // between them is on it too. This is the common case of a trace.
    const bool inside = x0 >= 0 && x0 < m_width && x1 >= 0 && x1 < m_width && y0 >= 0 && y0 < m_height
        && y1 >= 0 && y1 < m_height;
    if (inside) {
        const std::ptrdiff_t majorSign = majorDelta > 0 ? 1 : -1;
        const std::ptrdiff_t minorSign = minorDelta >= 0 ? 1 : -1;
        const std::ptrdiff_t majorStep = xMajor ? majorSign : majorSign * m_width;
        const std::ptrdiff_t minorStep = xMajor ? minorSign * m_width : minorSign;
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y0) * m_width + x0;
        const std::int64_t err = 2 * minor - major;
        if (m_penStyle == PenStyle::Solid)
            walk<false>(m_pixels.data(), at, major, err, 2 * minor, 2 * major, majorStep, minorStep, m_penPixel,
                        Pattern{}, 0);
        else
            walk<true>(m_pixels.data(), at, major, err, 2 * minor, 2 * major, majorStep, minorStep, m_penPixel,
                       patternOf(m_penStyle), 0);
        return;
    }

    // Steps whose major coordinate lies inside the bitmap.
    Wide first = 0;
    Wide last = major - 1;
    if (majorDelta > 0) {
        first = std::max<Wide>(first, -major0);
        last = std::min<Wide>(last, majorSize - 1 - major0);
    } else {
        first = std::max<Wide>(first, major0 - (majorSize - 1));
        last = std::min<Wide>(last, major0);
    }

    // Minor offsets q that land inside the bitmap: qLow <= q <= qHigh.
    const std::int64_t qLow = minorDelta >= 0 ? -minor0 : minor0 - (minorSize - 1);
    const std::int64_t qHigh = minorDelta >= 0 ? minorSize - 1 - minor0 : minor0;
    if (minor == 0) {
        if (qLow > 0 || qHigh < 0)
            return;
    } else {
        // q(i) >= a  <=>  i >= ceil((2*M*a - M + 1) / (2*m))
        const Wide twoMinor = Wide{2} * minor;
        first = std::max(first, ceilDiv(Wide{2} * major * qLow - major + 1, twoMinor));
        last = std::min(last, ceilDiv(Wide{2} * major * (Wide{qHigh} + 1) - major + 1, twoMinor) - 1);
    }
    if (first > last)
        return;

    const std::int64_t start = static_cast<std::int64_t>(first);
    const Wide qWide = (Wide{2} * start * minor + major - 1) / (Wide{2} * major);
    const std::int64_t q = static_cast<std::int64_t>(qWide);
    const auto err =
        static_cast<std::int64_t>(Wide{2} * minor * (Wide{start} + 1) - major - Wide{2} * major * qWide);
    const std::int64_t majorAt = major0 + (majorDelta > 0 ? start : -start);
    const std::int64_t minorAt = minor0 + (minorDelta >= 0 ? q : -q);
    const std::int64_t x = xMajor ? majorAt : minorAt;
    const std::int64_t y = xMajor ? minorAt : majorAt;

    const std::ptrdiff_t majorSign = majorDelta > 0 ? 1 : -1;
    const std::ptrdiff_t minorSign = minorDelta >= 0 ? 1 : -1;
    const std::ptrdiff_t majorStep = xMajor ? majorSign : majorSign * m_width;
    const std::ptrdiff_t minorStep = xMajor ? minorSign * m_width : minorSign;
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y * m_width + x);
    const std::int64_t count = static_cast<std::int64_t>(last - first) + 1;

    if (m_penStyle == PenStyle::Solid) {
        walk<false>(m_pixels.data(), at, count, err, 2 * minor, 2 * major, majorStep, minorStep,
                    m_penPixel, Pattern{}, 0);
    } else {
        // The pattern phase counts from the true start, clipped or not.
        const Pattern pattern = patternOf(m_penStyle);
        walk<true>(m_pixels.data(), at, count, err, 2 * minor, 2 * major, majorStep, minorStep,
                   m_penPixel, pattern, static_cast<int>(start % pattern.period));
    }
}

void RasterCanvas::setTextColor(Rgb color)
{
    m_textColor = color & RgbMask;
    m_textPixel = stored(m_textColor);
}

void RasterCanvas::setFont(const QFont& font)
{
    m_font = font;
    const int strategy = (font.styleStrategy() & ~QFont::PreferAntialias) | QFont::NoAntialias;
    m_font.setStyleStrategy(static_cast<QFont::StyleStrategy>(strategy));
}

QSize RasterCanvas::textSize(const QString& text) const
{
    // Measured at the image's resolution, which is what point sizes render at.
    const QFontMetrics metrics = m_image.isNull() ? QFontMetrics(m_font) : QFontMetrics(m_font, &m_image);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// Glyphs are rendered into a scratch mask covering only the visible part and
// then stored pixel by pixel, so the text colour goes through the same key
// handling as every other colour and QPainter never writes the canvas memory.
void RasterCanvas::textOut(int x, int y, const QString& text)
{
    if (m_pixels.empty())
        return;
    const QFontMetrics metrics(m_font, &m_image);
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    const auto boxEnd = [](int from, int extent, int limit) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{from} + extent, 0, limit));
    };
    fillRect(x, y, boxEnd(x, size.width(), m_width), boxEnd(y, size.height(), m_height));
    if (text.isEmpty())
        return;

    // Ink may overhang the box (italics, bearings), so clip the union.
    const QRect ink = metrics.boundingRect(text);
    const std::int64_t boxLeft = x;
    const std::int64_t boxTop = y;
    const std::int64_t baseline = boxTop + metrics.ascent();
    const std::int64_t inkLeft = boxLeft + ink.left();
    const std::int64_t inkTop = baseline + ink.top();
    const std::int64_t left = std::max<std::int64_t>(0, std::min(boxLeft, inkLeft));
    const std::int64_t top = std::max<std::int64_t>(0, std::min(boxTop, inkTop));
    const std::int64_t right =
        std::min<std::int64_t>(m_width, std::max(boxLeft + size.width(), inkLeft + ink.width()));
    const std::int64_t bottom =
        std::min<std::int64_t>(m_height, std::max(boxTop + size.height(), inkTop + ink.height()));
    if (left >= right || top >= bottom)
        return;

    QImage mask(static_cast<int>(right - left), static_cast<int>(bottom - top),
                QImage::Format_ARGB32_Premultiplied);
    mask.setDotsPerMeterX(m_image.dotsPerMeterX());
    mask.setDotsPerMeterY(m_image.dotsPerMeterY());
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(m_font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(static_cast<qreal>(boxLeft - left), static_cast<qreal>(baseline - top)),
                         text);
    }

    for (int row = 0; row < mask.height(); ++row) {
        const auto* glyphs = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(row));
        std::uint32_t* out = m_pixels.data() + static_cast<std::size_t>(top + row) * m_width + left;
        for (int column = 0; column < mask.width(); ++column) {
            if (qAlpha(glyphs[column]) >= 0x80)
                out[column] = m_textPixel;
        }
    }
}
