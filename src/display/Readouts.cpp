// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Readouts.h"

#include "common/NumberText.h"
#include "display/DisplayGlobals.h"
#include "display/Screen.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Picks the channel whose scale turns pixels into mV. View 4 uses CH1 whatever MarkerChannel says.
bool readsCh1(const SweepGeometry& s)
{
    return s.MarkerChannel == 1 || s.ViewMode == 4;
}

// Appends \a text at \a at inside [at, last).
char* put(char* at, char* last, std::string_view text)
{
    // Text that does not fit is cut off at last. at must not be past last, or the cast would turn
    // the negative room into a huge size.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(last - at));
    return std::copy_n(text.data(), n, at);
}

// "<caption><time>ms / <voltage>mV", written into \a out without giving up
// its storage.
void writePoint(std::string& out, const char* caption, double ms, double mv)
{
    std::array<char, 128> text;
    char* const last = text.data() + text.size();
    char* at = put(text.data(), last, caption);
    at = WriteFixed(at, last, ms, 2);
    at = put(at, last, "ms / ");
    at = WriteFixed(at, last, mv, 2);
    at = put(at, last, "mV");
    out.assign(text.data(), at);
}

void writeValue(std::string& out, double mv)
{
    std::array<char, 64> text;
    char* const last = text.data() + text.size();
    char* at = WriteFixed(text.data(), last, mv, 2);
    at = put(at, last, "mV");
    out.assign(text.data(), at);
}

// Fills the V1 labels when first is set, otherwise V2. The third value is peak to peak: 120 and
// -80 give 200.
void writeColumn(PanelReadouts& r, bool first, double max, double min)
{
    writeValue(first ? r.V1MaxLabel : r.V2MaxLabel, max);
    writeValue(first ? r.V1MinLabel : r.V2MinLabel, min);
    writeValue(first ? r.V1ppLabel : r.V2ppLabel, max - min);
}

void clearColumn(PanelReadouts& r)
{
    r.V2MaxLabel.clear();
    r.V2MinLabel.clear();
    r.V2ppLabel.clear();
}

} // namespace

// XStep is frames per pixel and ZoomOffset is in frames: x = 50 with XStep 2 and ZoomOffset 100 is
// frame 200, then divided by FramesPerMs.
double TimeAt(const SweepGeometry& s, double x)
{
    return (x * s.XStep + s.ZoomOffset) / FramesPerMs;
}

double VoltageAt(const SweepGeometry& s, double y)
{
    // Screen y grows downwards, so subtracting it from the zero line makes points above that line
    // positive: position 200 and y 150 give +50 pixels before scaling.
    if (readsCh1(s))
        return (s.Ch1Pos - y) * s.Ch1Scale / UnitsPerMv;
    return (s.Ch2Pos - y) * s.Ch2Scale / UnitsPerMv;
}

bool IsOnScreen(int x, int y)
{
    return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

void UpdateReadouts(const SweepGeometry& s, const SweepExtremes& e, int pointerX, int pointerY, bool frozen,
                    PanelReadouts& r)
{
    // The arguments decide only whether a position is shown; the numbers come from CursorX and
    // CursorY. The XY view has no time axis, so it gets the bare caption.
    if (!IsOnScreen(pointerX, pointerY) || s.ShowXY)
        r.CursorLabel.assign("Cursor : ");
    else
        writePoint(r.CursorLabel, "Cursor : ", TimeAt(s, CursorX), VoltageAt(s, CursorY));

    if (Marker1X < 0 || s.ShowXY)
        r.Marker1Label.assign("Marker 1 : ");
    else
        writePoint(r.Marker1Label, "Marker 1 : ", TimeAt(s, Marker1X), VoltageAt(s, Marker1Y));

    if (Marker2X < 0 || s.ShowXY)
        r.Marker2Label.assign("Marker 2 : ");
    else
        writePoint(r.Marker2Label, "Marker 2 : ", TimeAt(s, Marker2X), VoltageAt(s, Marker2Y));

    if (Marker1X < 0 || Marker2X < 0 || s.ShowXY) {
        r.MarkerDifLabel.assign("Marker 1-2 : ");
    } else {
        // ZoomOffset cancels out in a difference, so it is not added here.
        const double dT = static_cast<double>(Marker1X - Marker2X) * s.XStep / FramesPerMs;
        const double scale = readsCh1(s) ? s.Ch1Scale : s.Ch2Scale;
        // The operands are swapped against dT because y grows downwards. The result is still
        // marker 1 minus marker 2: y values 100 and 150 give +50 pixels, marker 1 being higher.
        const double dV = static_cast<double>(Marker2Y - Marker1Y) * scale / UnitsPerMv;
        writePoint(r.MarkerDifLabel, "Marker 1-2 : ", dT, dV);
    }

    // While frozen the table keeps what it showed.
    if (frozen)
        return;
    switch (s.ViewMode) {
    case 0:
        r.V1Label.assign("CH1");
        r.V2Label.clear();
        writeColumn(r, true, e.Ch1Max, e.Ch1Min);
        clearColumn(r);
        break;
    case 1:
        r.V1Label.assign("CH2");
        r.V2Label.clear();
        writeColumn(r, true, e.Ch2Max, e.Ch2Min);
        clearColumn(r);
        break;
    case 2:
        r.V1Label.assign("CH1");
        r.V2Label.assign("CH2");
        writeColumn(r, true, e.Ch1Max, e.Ch1Min);
        writeColumn(r, false, e.Ch2Max, e.Ch2Min);
        break;
    case 3:
        r.V1Label.assign("X");
        r.V2Label.assign("Y");
        writeColumn(r, true, e.Ch1Max, e.Ch1Min);
        writeColumn(r, false, e.Ch2Max, e.Ch2Min);
        break;
    case 4:
        // The single trace of this view takes its values from the Ch1 extremes.
        r.V1Label.assign("CH1-CH2");
        r.V2Label.clear();
        writeColumn(r, true, e.Ch1Max, e.Ch1Min);
        clearColumn(r);
        break;
    // An unknown view leaves the table as it was.
    default:
        break;
    }
}
