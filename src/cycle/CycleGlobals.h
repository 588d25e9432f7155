// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// State shared between the buffer cycle and the window's event handlers.
// All of it lives on the GUI thread for the whole run.

#include <cstdint>

/// Room of the display buffer: two channels interleaved by frame.
constexpr int DisplayBufferLength = 10000;

/// Calibrated samples, even index CH1, odd index CH2. A copy fills 0..8819;
/// the rest is never written and reads 0.
extern std::int16_t DisplayBuffer[DisplayBufferLength];

/// Frames per second and bytes per recording buffer.
extern std::int32_t SampleRate;
extern std::int32_t BufferSize;

extern bool FreezeOn;      ///< "Freeze" checked, sampled each cycle
extern bool AddOn;         ///< "Add" checked, sampled each cycle
extern bool Frozen;        ///< the display buffer holds frozen data
extern bool RedrawRequest; ///< a setting changed: clear the screen next cycle
extern bool TrigArmed;     ///< the single shot waits for a trigger
extern bool SingleHeld;    ///< a single shot is captured and held

/// The start values: an empty display buffer, 44100 frames per second in
/// buffers of 17640 bytes, every flag cleared.
void ResetCycleGlobals();
