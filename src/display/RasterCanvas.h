// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The off-screen bitmap the scope screen is drawn on: a fixed-size 32-bit
// pixel buffer with a one-pixel pen, a solid brush and bitmap text, cheap
// enough to redraw every trace in every frame.

#include "common/Rgb.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Which pixels along a line the pen paints, counted from the line's start.
enum class PenStyle {
    Solid, // every pixel
    Dot,   // 1 on, 1 off
    Dash,  // RasterCanvas::DashOn on, RasterCanvas::DashOff off
};

// A width x height bitmap of 0xAARRGGBB pixels (premultiplied ARGB, so only
// fully transparent 0x00000000 or opaque 0xFFRRGGBB ever occur), allocated
// once. Everything painted is clipped to the bitmap. Painting with the
// transparent key colour, if one is set, stores a transparent pixel, which
// lets an overlay canvas be drawn over another image.
class RasterCanvas {
public:
    // Dash pattern length in pixels along the line's major axis.
    static constexpr int DashOn = 18;
    static constexpr int DashOff = 6;

    // A canvas of the given size (negative sizes count as 0), filled with
    // black. transparentColor is the optional key colour.
    RasterCanvas(int width, int height, std::optional<Rgb> transparentColor = std::nullopt);

    // The image wraps the pixel memory, so the canvas can be neither copied
    // nor moved.
    RasterCanvas(const RasterCanvas&) = delete;
    RasterCanvas& operator=(const RasterCanvas&) = delete;

    // Width of the bitmap in pixels.
    int width() const { return m_width; }
    // Height of the bitmap in pixels.
    int height() const { return m_height; }
    // The pixels, row by row, width() per row, as 0xAARRGGBB.
    const std::uint32_t* bits() const { return m_pixels.data(); }
    // A Format_ARGB32_Premultiplied image over the same memory (not a copy),
    // for QPainter::drawImage.
    const QImage& image() const { return m_image; }

    // Sets or (with std::nullopt) removes the key colour. Only later painting
    // is affected; transparent pixels then read back as the new key.
    void setTransparentColor(std::optional<Rgb> color);
    // The key colour, if any.
    std::optional<Rgb> transparentColor() const { return m_transparentColor; }

    // The colour painted at (x, y), which must lie inside the bitmap; a
    // transparent pixel reads as the key colour (black if there is none).
    Rgb pixel(int x, int y) const;
    // Whether the pixel at (x, y), which must lie inside the bitmap, is
    // transparent.
    bool isTransparent(int x, int y) const;

    // Colour used by fillRect and behind text. Defaults to black.
    void setBrushColor(Rgb color);
    // The brush colour.
    Rgb brushColor() const { return m_brushColor; }
    // Fills [left, right) x [top, bottom), clipped to the bitmap, with the
    // brush colour.
    void fillRect(int left, int top, int right, int bottom);

    // Colour used by lineTo. Defaults to white.
    void setPenColor(Rgb color);
    // The pen colour.
    Rgb penColor() const { return m_penColor; }
    // Pattern used by lineTo. Defaults to PenStyle::Solid.
    void setPenStyle(PenStyle style) { m_penStyle = style; }
    // The pen pattern.
    PenStyle penStyle() const { return m_penStyle; }

    // Sets the pen position without painting.
    void moveTo(int x, int y);
    // Draws a Bresenham line from the pen position to (x, y), excluding
    // (x, y) itself, and moves the pen there. Any int coordinates are
    // accepted; the line is clipped, and the cost depends only on the
    // pixels inside the bitmap. The pen pattern restarts at the pen
    // position on every call.
    void lineTo(int x, int y);

    // Colour of text glyphs. Defaults to white.
    void setTextColor(Rgb color);
    // The text colour.
    Rgb textColor() const { return m_textColor; }
    // Font for textOut; it is always rendered without antialiasing.
    void setFont(const QFont& font);
    // The font, with antialiasing turned off.
    const QFont& font() const { return m_font; }
    // Size of the box textOut fills behind the text.
    QSize textSize(const QString& text) const;
    // Writes one line of text with the top-left corner of its box at (x, y)
    // over a box of the brush colour, clipped to the bitmap. Needs a
    // QGuiApplication for fonts.
    void textOut(int x, int y, const QString& text);

private:
    std::uint32_t stored(Rgb color) const;
    void drawSegment(int x0, int y0, int x1, int y1);

    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
    QImage m_image;
    std::optional<Rgb> m_transparentColor;

    Rgb m_brushColor = rgb(0, 0, 0);
    Rgb m_penColor = rgb(255, 255, 255);
    Rgb m_textColor = rgb(255, 255, 255);
    // The colours above as they are stored, kept up to date by the setters.
    std::uint32_t m_brushPixel = 0;
    std::uint32_t m_penPixel = 0;
    std::uint32_t m_textPixel = 0;

    PenStyle m_penStyle = PenStyle::Solid;
    int m_penX = 0;
    int m_penY = 0;
    QFont m_font;
};
