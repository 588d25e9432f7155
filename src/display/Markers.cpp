// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Markers.h"

#include "display/DisplayGlobals.h"
#include "display/Screen.h"

#include <QFont>
#include <QString>

namespace {

// The names are written in a small font: its "M1" box, placed 16 pixels up
// and left of the centre, must end before the cross's arms, or its black
// (transparent) background would cut them. The application's default font
// is too wide for that.
constexpr int MarkerNamePixelSize = 9;

void drawMarker(RasterCanvas& overlay, int x, int y, Rgb color, const QString& name)
{
    overlay.setPenColor(color);
    overlay.setPenStyle(PenStyle::Solid);
    overlay.moveTo(x - 7, y);
    overlay.lineTo(x + 8, y);
    overlay.moveTo(x, y - 7);
    overlay.lineTo(x, y + 8);
    overlay.setTextColor(color);
    int labelX = 0;
    int labelY = 0;
    MarkerLabelPosition(x, y, labelX, labelY);
    overlay.textOut(labelX, labelY, name);
}

} // namespace

void MarkerLabelPosition(int x, int y, int& labelX, int& labelY)
{
    if (x < 20 && y < 20) {
        labelX = x + 3;
        labelY = y + 3;
    } else {
        labelX = x - 16;
        labelY = y - 16;
    }
}

void DrawMarkers(RasterCanvas& overlay)
{
    overlay.setBrushColor(rgb(0, 0, 0));
    overlay.fillRect(0, 0, ScreenWidth, ScreenHeight);
    QFont font = overlay.font();
    font.setPixelSize(MarkerNamePixelSize);
    overlay.setFont(font);
    if (Marker1X >= 0)
        drawMarker(overlay, Marker1X, Marker1Y, Marker1Color, QStringLiteral("M1"));
    if (Marker2X >= 0)
        drawMarker(overlay, Marker2X, Marker2Y, Marker2Color, QStringLiteral("M2"));
}

QRect MarkersArea()
{
    // A cross reaches 7 pixels from its centre; its name box starts 16 up and
    // left (or 3 down and right) and is well under 24 × 20 pixels.
    const auto around = [](int x, int y) { return QRect(x - 17, y - 17, 48, 44); };
    QRect area;
    if (Marker1X >= 0)
        area |= around(Marker1X, Marker1Y);
    if (Marker2X >= 0)
        area |= around(Marker2X, Marker2Y);
    return area;
}
