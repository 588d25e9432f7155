// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture the screen area shows: the screen bitmap with the marker
// overlay over it.

#include "display/RasterCanvas.h"

#include <QImage>

/// An opaque Format_RGB32 copy of \a screen with every pixel of \a overlay
/// that is not transparent drawn over it, as the window shows them. The
/// overlay covers the screen from the top-left corner; only the part of it
/// inside the screen counts.
QImage ScreenPicture(const RasterCanvas& screen, const RasterCanvas& overlay);
