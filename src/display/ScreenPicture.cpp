// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/ScreenPicture.h"

#include <algorithm>

// Merges two bitmaps row by row into a new image: each screen row is copied first, then the
// overlay's visible pixels replace it where the two overlap.
QImage ScreenPicture(const RasterCanvas& screen, const RasterCanvas& overlay)
{
    QImage picture(screen.width(), screen.height(), QImage::Format_RGB32);
    const int coveredWidth = std::min(screen.width(), overlay.width());
    const int coveredHeight = std::min(screen.height(), overlay.height());
    for (int y = 0; y < screen.height(); ++y) {
        const std::uint32_t* below = screen.bits() + static_cast<std::ptrdiff_t>(y) * screen.width();
        auto* out = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        // Format_RGB32 expects 0xFF in the top byte, so it is forced here whatever the screen's
        // pixels hold.
        for (int x = 0; x < screen.width(); ++x)
            out[x] = below[x] | 0xFF000000u;
        // Rows below a shorter overlay keep the screen's pixels.
        if (y >= coveredHeight)
            continue;
        // The overlay holds only fully transparent or opaque pixels.
        const std::uint32_t* above = overlay.bits() + static_cast<std::ptrdiff_t>(y) * overlay.width();
        for (int x = 0; x < coveredWidth; ++x)
            if (above[x] >> 24)
                out[x] = above[x];
    }
    return picture;
}
