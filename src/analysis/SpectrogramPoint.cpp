// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/SpectrogramPoint.h"

#include "analysis/AnalysisConstants.h"
#include "analysis/Spectrogram.h"
#include "analysis/SpectrogramRows.h"
#include "analysis/SpectrogramTimeAxis.h"
#include "common/NumberText.h"

// Reads the picture under a position in two steps: the time axis turns x into a column age, and
// the row map turns the row into a frequency and a level. The result is a plain value that
// spectrogramPointText() formats without needing the spectrogram again.
SpectrogramPoint spectrogramPointAt(const Spectrogram& spectrogram, const SpectrogramRows& rows,
                                    const SpectrogramTimeAxis& time, double x, int row)
{
    SpectrogramPoint point;
    const int age = time.ageAt(x);
    if (age < 0 || row < 0 || row >= rows.height())
        return point;
    point.inside = true;
    point.frequencyHz = rows.frequency(row);
    point.secondsAgo = age * Spectrogram::ColumnSeconds;
    // The axis may reach back past the columns held; such a point keeps its frequency and time but
    // has no level.
    if (age < spectrogram.columnsHeld()) {
        point.hasLevel = true;
        point.levelDb = rows.level(spectrogram.column(age), row);
    }
    return point;
}

std::string spectrogramPointText(const SpectrogramPoint& point)
{
    if (!point.inside)
        return {};
    std::string text = FormatFixed(point.frequencyHz, point.frequencyHz < 100.0 ? 1 : 0) + " Hz   ";
    text += FormatFixed(point.secondsAgo, 2) + " s ago   ";
    if (point.hasLevel)
        text += FormatFixed(point.levelDb, 2) + " dBFS";
    else
        text += AnalysisNotAvailable;
    return text;
}
