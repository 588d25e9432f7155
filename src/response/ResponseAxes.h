// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The response plot's axes: logarithmic frequency across, gain and phase up.

#include <string>
#include <vector>

/// A line of a plot's grid at \a value (Hz, dB or degrees); a major one is
/// drawn stronger.
struct PlotGridLine {
    double value = 0.0;
    bool major = false;
};

/// Maps frequencies from lowHz (pixel 0) to highHz (pixel width - 1) on a
/// logarithmic scale. Positions are fractional and not clamped.
class LogFrequencyScale
{
public:
    /// A scale \a width pixels wide (at least 2) from \a lowHz to \a highHz
    /// (both above 0, high above low).
    LogFrequencyScale(double lowHz, double highHz, int width);

    double toPixel(double hz) const;
    double toFrequency(double x) const;

    /// The lines at 1, 2 and 5 times each power of ten between the ends,
    /// the powers of ten major.
    std::vector<PlotGridLine> gridLines() const;

    /// A grid frequency's label: "20", "500", "1k", "2k", "10k", "20k".
    static std::string label(double hz);

private:
    double m_low;
    double m_high;
    int m_width;
};

/// Maps values from top (pixel 0) down to bottom (pixel height - 1), with
/// a line at every multiple of the step; those at even multiples are major.
class LinearScale
{
public:
    /// The scale that shows [low, high] at least and at least \a span,
    /// centred on the values, its ends whole multiples of the first step of
    /// \a steps (rising) that gives at most \a most lines; \a height pixels
    /// high.
    static LinearScale fit(double low, double high, double span, const std::vector<double>& steps, int most,
                           int height);

    LinearScale(double bottom, double top, double step, int height);

    double bottom() const { return m_bottom; }
    double top() const { return m_top; }
    double step() const { return m_step; }

    double toPixel(double value) const;

    /// A line at every multiple of the step from bottom to top.
    std::vector<PlotGridLine> gridLines() const;

private:
    double m_bottom;
    double m_top;
    double m_step;
    int m_height;
};
