// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the tests that record through the capture layer.

#include "capture/WaveApi.h"
#include "support/EventWaits.h"

/// Sets \a format to what the scope records: 44.1 kHz, 16-bit stereo.
inline void SetCdStereoFormat(WAVEFORMATEX& format)
{
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 176400;
}
