// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the pointer over the spectrogram's picture reads.

#include <string>

class Spectrogram;
class SpectrogramRows;
class SpectrogramTimeAxis;

/// The frequency, time and level at one point of the picture.
struct SpectrogramPoint
{
    bool inside = false;      ///< the point lies on the picture
    double frequencyHz = 0.0; ///< the centre of its row
    double secondsAgo = 0.0;  ///< how long before the newest column its column was made
    bool hasLevel = false;    ///< a column was made there
    double levelDb = 0.0;     ///< the row's level in that column, in dBFS
};

/// The point at \a x (pixels from the picture's left edge, on \a time) and
/// \a row (on \a rows) of \a spectrogram, as the picture shows it.
SpectrogramPoint spectrogramPointAt(const Spectrogram& spectrogram, const SpectrogramRows& rows,
                                    const SpectrogramTimeAxis& time, double x, int row);

/// The readout of \a point: "1001 Hz   2.37 s ago   -6.02 dBFS"; the
/// frequency with one decimal below 100 Hz, "—" (U+2014) for the level
/// where no column was made yet, and an empty text off the picture.
std::string spectrogramPointText(const SpectrogramPoint& point);
