// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/TracePlotter.h"

#include "common/NumberText.h"
#include "display/DisplayGlobals.h"

namespace {

// While a sweep runs its extremes hold pixel offsets: the Max member the
// smallest (highest on the screen), the Min member the largest.
inline void noteExtremes(double v, double& maxMember, double& minMember)
{
    if (v < maxMember)
        maxMember = v;
    if (v > minMember)
        minMember = v;
}

// Turns a pixel offset into mV, counting up from the zero line.
inline double toMillivolts(double offset, double scale)
{
    return (-1 * offset * scale) / 124;
}

// One time sweep: \a valueOf gives the pixel offset of frame f.
template <typename ValueOf, typename GoesOn>
void sweep(const SweepGeometry& s, RasterCanvas& screen, Rgb color, int zeroLine, double& maxMember,
           double& minMember, ValueOf valueOf, GoesOn goesOn)
{
    screen.setPenColor(color);
    screen.setPenStyle(PenStyle::Solid);
    maxMember = 32768.0;
    minMember = -32768.0;
    const std::int64_t f0 = s.TrigIndex / 2 - s.TrigPreFrames + s.ZoomOffset;
    double v = valueOf(f0);
    screen.moveTo(0, RoundHalfEven(v) + zeroLine);
    noteExtremes(v, maxMember, minMember);
    for (int i = 1;; ++i) {
        v = valueOf(f0 + i);
        screen.lineTo(RoundHalfEven(i / s.XStep), RoundHalfEven(v) + zeroLine);
        noteExtremes(v, maxMember, minMember);
        if (!goesOn(i + 1))
            break;
    }
}

} // namespace

SweepExtremes PlotTraces(const SweepGeometry& s, std::span<const std::int16_t> samples, RasterCanvas& screen)
{
    SweepExtremes e;
    // CH1 and the difference stop once the unrounded column passes the last
    // one; CH2 once the rounded column does, which at 5 ms/div admits two
    // more frames in column 441.
    const auto unroundedBound = [&s](int next) { return next / s.XStep <= TraceLastColumn; };
    const auto roundedBound = [&s](int next) { return RoundHalfEven(next / s.XStep) <= TraceLastColumn; };
    const auto ch1 = [&](std::int64_t f) { return s.Ch1Off ? 0.0 : SampleAt(samples, 2 * f) / s.Ch1Scale; };
    const auto ch2 = [&](std::int64_t f) { return s.Ch2Off ? 0.0 : SampleAt(samples, 2 * f + 1) / s.Ch2Scale; };

    if (s.ShowCh1) {
        sweep(s, screen, Ch1Color, s.Ch1Pos, e.Ch1Max, e.Ch1Min, ch1, unroundedBound);
        e.Ch1Max = toMillivolts(e.Ch1Max, s.Ch1Scale);
        e.Ch1Min = toMillivolts(e.Ch1Min, s.Ch1Scale);
    }
    if (s.ShowCh2) {
        sweep(s, screen, Ch2Color, s.Ch2Pos, e.Ch2Max, e.Ch2Min, ch2, roundedBound);
        e.Ch2Max = toMillivolts(e.Ch2Max, s.Ch2Scale);
        e.Ch2Min = toMillivolts(e.Ch2Min, s.Ch2Scale);
    }
    if (s.ShowXY) {
        // The XY figure never zooms and starts at the trigger frame.
        screen.setPenColor(Ch1Color);
        screen.setPenStyle(PenStyle::Solid);
        const std::int64_t f0 = s.TrigIndex / 2;
        double a = ch1(f0);
        double b = ch2(f0);
        screen.moveTo(RoundHalfEven(a) + s.Ch1Pos, RoundHalfEven(b) + s.Ch2Pos);
        e.Ch1Max = e.Ch1Min = a;
        e.Ch2Max = e.Ch2Min = b;
        for (int i = 1;; ++i) {
            a = ch1(f0 + i);
            b = ch2(f0 + i);
            screen.lineTo(RoundHalfEven(a) + s.Ch1Pos, RoundHalfEven(b) + s.Ch2Pos);
            noteExtremes(a, e.Ch1Max, e.Ch1Min);
            noteExtremes(b, e.Ch2Max, e.Ch2Min);
            if ((i + 1) / s.TimeDiv > TraceLastColumn)
                break;
        }
        e.Ch1Max = toMillivolts(e.Ch1Max, s.Ch1Scale);
        e.Ch1Min = toMillivolts(e.Ch1Min, s.Ch1Scale);
        e.Ch2Max = toMillivolts(e.Ch2Max, s.Ch2Scale);
        e.Ch2Min = toMillivolts(e.Ch2Min, s.Ch2Scale);
    }
    if (s.ShowDiff) {
        const auto difference = [&](std::int64_t f) {
            double v = s.Ch1Off ? 0.0 : SampleAt(samples, 2 * f) / s.Ch1Scale;
            if (!s.Ch2Off)
                v -= SampleAt(samples, 2 * f + 1) / s.Ch2Scale;
            return v;
        };
        sweep(s, screen, Ch1Color, s.Ch1Pos, e.Ch1Max, e.Ch1Min, difference, unroundedBound);
        e.Ch1Max = toMillivolts(e.Ch1Max, s.Ch1Scale);
        e.Ch1Min = toMillivolts(e.Ch1Min, s.Ch1Scale);
    }
    return e;
}
