// SPDX-License-Identifier: GPL-3.0-or-later
#include "cycle/CycleGlobals.h"

#include <algorithm>
#include <iterator>

// Gives the shared cycle state its storage. Each start value stands twice, here and in
// ResetCycleGlobals, so both must change together or a reset would differ from a fresh start.
std::int16_t DisplayBuffer[DisplayBufferLength] = {};
std::int32_t SampleRate = 44100;
std::int32_t BufferSize = 17640;
bool FreezeOn = false;
bool AddOn = false;
bool Frozen = false;
bool RedrawRequest = false;
bool TrigArmed = false;
bool SingleHeld = false;

void ResetCycleGlobals()
{
    std::fill(std::begin(DisplayBuffer), std::end(DisplayBuffer), std::int16_t{0});
    SampleRate = 44100;
    BufferSize = 17640;
    FreezeOn = false;
    AddOn = false;
    Frozen = false;
    RedrawRequest = false;
    TrigArmed = false;
    SingleHeld = false;
}
