// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture layer's globals, all on the window's thread: the backend the
// wave-input operations use, the streams open and the backend each was
// opened through, and the recorder's count of openings.

#include "capture/WaveApi.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

class WaveInBackend;

/// An open stream and the backend that opened it: every later operation on
/// the stream goes through that backend, whatever is installed since.
struct OpenWaveIn {
    WaveInStream* stream = nullptr;
    WaveInBackend* backend = nullptr;
};

/// Most streams open at once.
constexpr std::size_t MaxOpenWaveIns = 16;
/// The open streams; a free slot has no stream. Handles are checked against
/// it, so that a stale handle is refused instead of followed.
extern std::array<OpenWaveIn, MaxOpenWaveIns> OpenWaveIns;

/// The backend installed with SetWaveInBackend (not owned), or nullptr.
extern WaveInBackend* InstalledWaveInBackend;
/// The system's backend, made at the first use without an installed one.
extern std::unique_ptr<WaveInBackend> DefaultWaveInBackend;

/// The last instance value a recorder's opening took (0: none yet).
extern std::atomic<DWORD_PTR> LastWaveInInstance;

/// The start values: no backend installed, the system's made afresh at its
/// next use, no stream open. Only while no stream is open. The instance
/// count goes on: instance values stay unique in the process, so that a
/// message of a recorder since freed is never taken for a new one's.
void ResetCaptureGlobals();
