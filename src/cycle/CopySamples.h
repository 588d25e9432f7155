// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

/// Copies the raw buffer \a raw into DisplayBuffer, multiplied by
/// \a calFactor and rounded (halves to even): at most BufferSize / 2 values,
/// and never more than the display buffer holds. A product outside the
/// 16-bit range is held at the rail, so an overdriven input shows clipped
/// instead of wrapping to the other side.
void CopySamples(std::span<const std::int16_t> raw, double calFactor);
