// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Screen.h"

#include "common/NumberText.h"
#include "display/Colors.h"
#include "display/DisplayGlobals.h"

// Paints the scope's background in colours held as globals: ApplyColorScheme sets them and
// DrawScreen reads them, so a new scheme shows only after the next DrawScreen.
int GraticuleColumn(int i)
{
    return RoundHalfEven(i * 44.1);
}

void DrawScreen(RasterCanvas& screen, bool showTriggerLine, int triggerLineY)
{
    screen.setBrushColor(BackColor);
    screen.fillRect(0, 0, ScreenWidth, ScreenHeight);
    screen.setPenColor(GridColor);
    screen.setPenStyle(PenStyle::Dot);
    for (int i = 0; i <= 10; ++i) {
        const int x = GraticuleColumn(i);
        screen.moveTo(x, 0);
        screen.lineTo(x, ScreenHeight);
    }
    for (int j = 0; j <= 10; ++j) {
        // The last line, 40 × 10 = 400, is the bottom row of the 401.
        const int y = 40 * j;
        screen.moveTo(0, y);
        screen.lineTo(ScreenWidth, y);
    }
    if (showTriggerLine) {
        screen.setPenColor(TrigLineColor);
        screen.setPenStyle(PenStyle::Dash);
        screen.moveTo(1, triggerLineY);
        screen.lineTo(ScreenWidth - 1, triggerLineY);
    }
    screen.setPenStyle(PenStyle::Solid);
}

CaptionColors ApplyColorScheme(bool colorScheme)
{
    const ColorSet& set = colorScheme ? SchemeColors : NormalColors;
    BackColor = set.back;
    GridColor = set.grid;
    TrigLineColor = set.trigLine;
    Ch1Color = set.ch1;
    Ch2Color = set.ch2;
    // Returns the globals assigned above, so it must stay below those assignments.
    if (colorScheme)
        return {Ch1Color, Ch2Color, TrigLineColor};
    return {rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0)};
}
