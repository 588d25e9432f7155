#pragma once

#include "cycle/CycleState.h"

/// Copies the cycle's raw buffer into DisplayBuffer, multiplied by CalFactor
/// and rounded (halves to even). A product outside the 16-bit range is held
/// at the rail, so an overdriven input shows clipped instead of wrapping to
/// the other side.
void CopySamples(const CycleState& state);
