// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/CaptureGlobals.h"

#include "capture/WaveInBackend.h"

// Defines the capture layer's shared state. The reset forgets the installed backend, which is not
// owned, but destroys the default one.
std::array<OpenWaveIn, MaxOpenWaveIns> OpenWaveIns{};
WaveInBackend* InstalledWaveInBackend = nullptr;
std::unique_ptr<WaveInBackend> DefaultWaveInBackend;
std::atomic<DWORD_PTR> LastWaveInInstance{0};

void ResetCaptureGlobals()
{
    OpenWaveIns.fill({});
    InstalledWaveInBackend = nullptr;
    DefaultWaveInBackend.reset();
}
