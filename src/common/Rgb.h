// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A colour as one plain number, shared by the screen's drawing and the panel
// record that carries the captions' colours.

#include <cstdint>

/// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

/// Packs three 8-bit channels into an Rgb; each channel is taken modulo 256.
constexpr Rgb rgb(int r, int g, int b)
{
    return (static_cast<Rgb>(r & 0xFF) << 16) | (static_cast<Rgb>(g & 0xFF) << 8)
        | static_cast<Rgb>(b & 0xFF);
}
