// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/WaveApi.h"

#include "capture/CaptureGlobals.h"
#include "capture/WaveInBackend.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The open stream's entry, or nullptr for a stale or never-opened handle,
// which gives MMSYSERR_INVALHANDLE instead of a wild pointer.
OpenWaveIn* entryOf(HWAVEIN handle)
{
    // A free slot has a null stream, so without this test a null handle would match one and pass
    // for an open device.
    if (!handle)
        return nullptr;
    const auto entry = std::find_if(OpenWaveIns.begin(), OpenWaveIns.end(),
                                    [handle](const OpenWaveIn& open) { return open.stream == handle; });
    return entry != OpenWaveIns.end() ? &*entry : nullptr;
}

// Gate shared by the three header operations: the handle is judged first, then the header and its
// size, and the backend's intercept comes last. A scripted failure is therefore seen only by calls
// whose handle and header passed. Zero (MMSYSERR_NOERROR) means go on to the stream.
MMRESULT checkHeaderCall(HWAVEIN handle, WAVEHDR* header, UINT size, const char* operation)
{
    const OpenWaveIn* entry = entryOf(handle);
    if (!entry)
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    // Asks the backend that opened this stream, which need not be the current one once
    // SetWaveInBackend has been called.
    return entry->backend->intercept(operation);
}

const char* standardText(MMRESULT code)
{
    switch (code) {
    case MMSYSERR_NOERROR: return "The operation completed successfully.";
    case MMSYSERR_ERROR: return "An unspecified error occurred in the sound system.";
    case MMSYSERR_BADDEVICEID: return "The device identifier is out of range.";
    case MMSYSERR_ALLOCATED: return "The device is already in use.";
    case MMSYSERR_INVALHANDLE: return "The device handle is not valid.";
    case MMSYSERR_NODRIVER: return "No sound input driver is present.";
    case MMSYSERR_NOMEM: return "Memory could not be allocated or locked.";
    case MMSYSERR_INVALFLAG: return "An invalid flag was passed to the sound system.";
    case MMSYSERR_INVALPARAM: return "An invalid parameter was passed to the sound system.";
    case WAVERR_BADFORMAT: return "The sound input device does not support this recording format.";
    case WAVERR_STILLPLAYING: return "The buffer is still queued with the device.";
    case WAVERR_UNPREPARED: return "The buffer header has not been prepared.";
    // Null tells waveInGetErrorText to build a text with the number in it.
    default: return nullptr;
    }
}

} // namespace

UINT waveInGetNumDevs()
{
    return CurrentWaveInBackend().deviceCount();
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, HWND dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (!phwi || !pwfx)
        return MMSYSERR_INVALPARAM;
    *phwi = nullptr;
    if (fdwOpen != CALLBACK_WINDOW || !dwCallback)
        return MMSYSERR_INVALFLAG;
    // Takes 16-bit PCM only, with a block of two bytes per channel: 2 for mono, 4 for stereo.
    // nAvgBytesPerSec is not looked at.
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM || pwfx->nChannels == 0 || pwfx->nSamplesPerSec == 0
        || pwfx->wBitsPerSample != 16 || pwfx->nBlockAlign != pwfx->nChannels * 2)
        return WAVERR_BADFORMAT;
    // The slot is found before the device is opened, so a full table is refused without a stream
    // that would then have to be closed again.
    const auto freeSlot =
        std::find_if(OpenWaveIns.begin(), OpenWaveIns.end(), [](const OpenWaveIn& open) { return !open.stream; });
    if (freeSlot == OpenWaveIns.end())
        return MMSYSERR_ALLOCATED;
    WaveInBackend& backend = CurrentWaveInBackend();
    // A nonzero answer ends the call with *phwi still null and the slot still free.
    if (const MMRESULT injected = backend.intercept("open"))
        return injected;
    MMRESULT error = MMSYSERR_NOERROR;
    WaveInStream* stream = backend.open(uDeviceID, *pwfx, dwCallback, dwInstance, error);
    // A backend that returns no stream but leaves the error unset must still not look like
    // success.
    if (!stream)
        return error != MMSYSERR_NOERROR ? error : MMSYSERR_ERROR;
    *freeSlot = {stream, &backend};
    *phwi = stream;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    if (const MMRESULT error = checkHeaderCall(hwi, pwh, cbwh, "prepare"))
        return error;
    return hwi->prepare(pwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    if (const MMRESULT error = checkHeaderCall(hwi, pwh, cbwh, "add"))
        return error;
    return hwi->addBuffer(pwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    if (const MMRESULT error = checkHeaderCall(hwi, pwh, cbwh, "unprepare"))
        return error;
    return hwi->unprepare(pwh);
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    // With no header to check, start, reset and close look up the entry themselves instead of
    // using checkHeaderCall.
    const OpenWaveIn* entry = entryOf(hwi);
    if (!entry)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT injected = entry->backend->intercept("start"))
        return injected;
    return hwi->start();
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    const OpenWaveIn* entry = entryOf(hwi);
    if (!entry)
        return MMSYSERR_INVALHANDLE;
    // Unlike the other operations, an injected failure does not skip the work: the stream is reset
    // anyway, so its queued buffers come back, and only the result reports the failure.
    const MMRESULT injected = entry->backend->intercept("reset");
    const MMRESULT result = hwi->reset();
    return injected ? injected : result;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    OpenWaveIn* entry = entryOf(hwi);
    if (!entry)
        return MMSYSERR_INVALHANDLE;
    // Failing here leaves both stream and entry untouched, so the handle stays valid and the close
    // can be tried again.
    if (const MMRESULT injected = entry->backend->intercept("close"))
        return injected;
    // Queued headers, the one being filled included, still belong to the stream; waveInReset has
    // to hand them back before the stream can be deleted.
    if (hwi->queuedCount() > 0)
        return WAVERR_STILLPLAYING;
    // The handle is gone whatever the device says about its closing.
    const MMRESULT closed = hwi->close();
    *entry = {};
    delete hwi;
    return closed;
}

MMRESULT waveInGetErrorText(MMRESULT mmrError, char* pszText, UINT cchText)
{
    if (!pszText || cchText == 0)
        return MMSYSERR_INVALPARAM;
    std::string text;
    if (mmrError >= WAVERR_HOSTERROR_BASE)
        text = CurrentWaveInBackend().errorText(mmrError);
    // Reached with an empty text both for codes below WAVERR_HOSTERROR_BASE and for host codes the
    // backend does not know. Code 4096 (0x1000) without a backend text gives "Unknown sound system
    // error 4096."
    if (text.empty()) {
        if (const char* standard = standardText(mmrError))
            text = standard;
        else
            text = "Unknown sound system error " + std::to_string(mmrError) + ".";
    }
    // Keeps one place for the terminator: a 256-character buffer takes at most 255 characters of
    // text, and a buffer of one gets just the terminator. Longer text is cut without an error.
    const std::size_t n = std::min<std::size_t>(text.size(), cchText - 1);
    std::memcpy(pszText, text.data(), n);
    pszText[n] = '\0';
    return MMSYSERR_NOERROR;
}
