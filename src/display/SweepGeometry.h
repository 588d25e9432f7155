// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How one sweep lies on the screen: the traces of the view, their zero lines
// and scales, the time base and the frame the sweep starts at. The buffer
// cycle fills it; the plotter, the readouts and the sweep table read it.

#include <cstddef>
#include <cstdint>
#include <span>

/// The last screen column a trace reaches.
constexpr int TraceLastColumn = 441;
/// Frames a millisecond, at the capture's rate.
constexpr double FramesPerMs = 44.1;
/// Raw sample units a millivolt before calibration.
constexpr double UnitsPerMv = 124.0;

/// The value at \a index of \a samples; 0 outside them (a negative index,
/// taken as unsigned, is outside them too: one comparison for both ends).
inline double SampleAt(std::span<const std::int16_t> samples, std::int64_t index)
{
    return static_cast<std::uint64_t>(index) < samples.size() ? samples[static_cast<std::size_t>(index)] : 0;
}

struct SweepGeometry {
    std::uint8_t ViewMode = 2;      ///< 0 CH1, 1 CH2, 2 both, 3 XY, 4 CH1-CH2
    bool ShowCh1 = true;
    bool ShowCh2 = true;
    bool ShowXY = false;
    bool ShowDiff = false;
    bool Ch1Off = false;            ///< CH1 disconnected: taken as zeros
    bool Ch2Off = false;
    std::uint8_t MarkerChannel = 1; ///< 1 CH1, 2 CH2, 0 none
    std::int32_t Ch1Pos = 100;      ///< screen row of CH1's zero line
    std::int32_t Ch2Pos = 300;      ///< screen row of CH2's zero line
    double Ch1Scale = 620.0;        ///< CH1 calibrated units per pixel
    double Ch2Scale = 620.0;
    double TimeDiv = 1.0;           ///< ms per division
    double XStep = 1.0;             ///< frames per pixel
    std::int32_t ZoomOffset = 0;    ///< frames skipped when zoomed
    std::int32_t TrigPreFrames = 0; ///< frames shown before the trigger frame
    std::int32_t TrigIndex = 0;     ///< buffer index of the trigger frame's CH1 value
    bool Triggered = false;         ///< a sweep is on the screen from this geometry
};

/// The extremes of the drawn traces in mV, as the plotter measures them.
struct SweepExtremes {
    double Ch1Max = 0.0;
    double Ch1Min = 0.0;
    double Ch2Max = 0.0;
    double Ch2Min = 0.0;
};
