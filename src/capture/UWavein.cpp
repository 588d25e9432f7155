// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/UWavein.h"

#include "capture/CaptureGlobals.h"
#include "capture/WaveInBackend.h"

#include <algorithm>
#include <new>

// Records from the default wave input into a ring of buffers. The constructor allocates the
// format, headers and buffers; Open() opens the device and prepares the headers, Start() begins
// recording and queues buffers, and AddNextBuffer() queues the next slot in turn. Stop() and
// CloseDevice() undo this. Failures go through ReportError(), which keeps the last text in
// LastError.
std::string WaveErrorText(MMRESULT code)
{
    char text[MAXERRORLENGTH] = {};
    waveInGetErrorText(code, text, MAXERRORLENGTH - 1);
    return text;
}

namespace {

// The recorder's own wording for the codes an unprepare can fail with.
std::string UnprepareErrorText(MMRESULT code)
{
    switch (code) {
    case MMSYSERR_INVALHANDLE: return "Specified device handle is invalid";
    case MMSYSERR_NODRIVER: return "No device driver is present";
    case MMSYSERR_NOMEM: return "Unable to allocate or lock memory";
    case WAVERR_STILLPLAYING: return "Buffer still being propcessed";
    default: return "Unknown Error";
    }
}

// The slots of the ring that exist: never more than the arrays hold.
int SlotCount(std::int32_t bufferCount)
{
    // BufferCount keeps the number given even when the constructor refuses it, so loops over the
    // arrays use this instead: -3 gives 0.
    return std::clamp<std::int32_t>(bufferCount, 0, TWaveIn::MaxBuffers);
}

DWORD_PTR NextInstance()
{
    // Raised before it is returned, so successive openings get different numbers.
    return ++LastWaveInInstance;
}

} // namespace

// Does not throw: the first step that fails reports its error and ends the setup, leaving the
// later steps undone.
TWaveIn::TWaveIn(HWND window, std::int32_t bytes, std::int32_t count)
{
    CallbackWindow = window;
    BufferBytes = bytes;
    BufferCount = count;
    if (!AllocFormat()) {
        ReportError("Error locking WaveFormatEx memory");
        return;
    }
    if (count < 1 || count > MaxBuffers) {
        ReportError("The number of recording buffers must be 1 to 8");
        return;
    }
    if (waveInGetNumDevs() == 0) {
        ReportError("No wave audio recording devices found");
        return;
    }
    // Headers come before buffers, because AllocBuffers() writes each buffer's address into its
    // header.
    if (!AllocHeaders()) {
        ReportError("Could not lock header memory for recording");
        return;
    }
    if (!AllocBuffers()) {
        ReportError("Error Locking wave buffer memory");
        return;
    }
}

TWaveIn::~TWaveIn()
{
    FreeFormat();
    FreeBuffers();
    FreeHeaders();
}

bool TWaveIn::AllocFormat()
{
    Format = new (std::nothrow) WAVEFORMATEX{};
    if (!Format)
        return false;
    Format->wFormatTag = WAVE_FORMAT_PCM;
    Format->nChannels = 1;
    Format->nSamplesPerSec = 20000;
    Format->wBitsPerSample = 16;
    // 16 bits are 2 bytes, so 2 * 20000 * 1 is 40000 bytes a second, and a frame (nBlockAlign) is
    // 2 bytes.
    Format->nAvgBytesPerSec = Format->wBitsPerSample / 8 * Format->nSamplesPerSec * Format->nChannels;
    Format->nBlockAlign = static_cast<WORD>(Format->nChannels * Format->wBitsPerSample / 8);
    Format->cbSize = 0;
    return true;
}

void TWaveIn::FreeFormat()
{
    delete Format;
    Format = nullptr;
}

bool TWaveIn::AllocHeaders()
{
    for (int slot = 0; slot < SlotCount(BufferCount); ++slot) {
        Headers[slot] = new (std::nothrow) WAVEHDR{};
        // Slots allocated before the failure stay until FreeHeaders() releases them.
        if (!Headers[slot])
            return false;
    }
    return true;
}

void TWaveIn::FreeHeaders()
{
    for (WAVEHDR*& header : Headers) {
        delete header;
        header = nullptr;
    }
}

bool TWaveIn::AllocBuffers()
{
    for (int slot = 0; slot < SlotCount(BufferCount); ++slot) {
        // A buffer of no bytes yields nothing, like a failed allocation.
        // Cleared: a buffer handed back before it was ever filled must not
        // show what the memory held before.
        Buffers[slot] = BufferBytes > 0 ? new (std::nothrow) char[BufferBytes]() : nullptr;
        if (!Buffers[slot])
            return false;
        Headers[slot]->lpData = Buffers[slot];
    }
    return true;
}

void TWaveIn::FreeBuffers()
{
    // By reference, so the array's own pointer is cleared. All slots are visited whatever the
    // count, as deleting a null pointer does nothing.
    for (char*& buffer : Buffers) {
        delete[] buffer;
        buffer = nullptr;
    }
}

void TWaveIn::InitHeaders()
{
    // Rounded down to whole frames: 1001 bytes with 2 per frame give 1000. The max() prevents a
    // division by zero.
    RecordBytes = BufferBytes - (BufferBytes % std::max<WORD>(Format->nBlockAlign, 1));
    for (int slot = 0; slot < SlotCount(BufferCount); ++slot) {
        WAVEHDR* header = Headers[slot];
        if (!header)
            continue;
        header->lpData = Buffers[slot];
        header->dwBufferLength = static_cast<DWORD>(RecordBytes);
        header->dwBytesRecorded = 0;
        header->dwUser = 0;
        header->dwFlags = 0;
        header->dwLoops = 0;
        header->lpNext = nullptr;
        header->reserved = 0;
    }
}

void TWaveIn::Open()
{
    // Stop() also closes the device; the second check is for one that was opened but not started.
    if (Recording)
        Stop();
    if (DeviceOpen)
        CloseDevice();
    NextBuffer = 0;
    BuffersDone = 0;
    BuffersAdded = 0;
    Instance = NextInstance();
    const MMRESULT opened = waveInOpen(&DeviceHandle, WAVE_MAPPER, Format, CallbackWindow, Instance, CALLBACK_WINDOW);
    if (opened != MMSYSERR_NOERROR) {
        ReportError("Could not open the input device for recording: \r " + WaveErrorText(opened));
        return;
    }
    DeviceOpen = true;
    // Address, length and flags must be set before waveInPrepareHeader() sees a header.
    InitHeaders();
    for (int slot = 0; slot < SlotCount(BufferCount); ++slot) {
        const MMRESULT prepared = waveInPrepareHeader(DeviceHandle, Headers[slot], sizeof(WAVEHDR));
        if (prepared != MMSYSERR_NOERROR) {
            // Closed before reporting, since an error while closing would otherwise replace this
            // one in LastError.
            CloseDevice();
            ReportError("Error preparing header for recording: \r" + WaveErrorText(prepared));
            return;
        }
    }
}

// Needs a device that Open() left open with its headers prepared. On false the device has been
// closed.
bool TWaveIn::Start()
{
    const MMRESULT started = waveInStart(DeviceHandle);
    if (started != MMSYSERR_NOERROR) {
        CloseDevice();
        ReportError("Error starting wavein, close attempted: " + WaveErrorText(started));
        return false;
    }
    // Set before the loop, as AddNextBuffer() refuses to queue while Recording is false.
    Recording = true;
    // One slot is left out of the queue: with 4 buffers, slots 0, 1 and 2 are queued and
    // NextBuffer is 3.
    for (int i = 0; i < BufferCount - 1; ++i) {
        if (!AddNextBuffer()) {
            ReportError("AddNextBuffer failed from open");
            return false;
        }
    }
    return true;
}

bool TWaveIn::AddNextBuffer()
{
    // A count outside the arrays is refused here, so that NextBuffer stays a valid index.
    if (!Recording || SlotCount(BufferCount) != BufferCount || BufferCount < 1)
        return false;
    if (waveInAddBuffer(DeviceHandle, Headers[NextBuffer], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        Stop();
        ReportError("Error adding buffer, recording stopped");
        return false;
    }
    // Advances after a successful add and wraps: with 4 buffers, 3 is followed by 0.
    NextBuffer = (NextBuffer + 1) % BufferCount;
    BuffersAdded += 1;
    return true;
}

void TWaveIn::Stop()
{
    if (!DeviceOpen)
        return;
    // Cleared before the reset, which hands back the queued buffers, so that AddNextBuffer() does
    // not queue them again.
    Recording = false;
    // Buffers still queued cannot be unprepared (WAVERR_STILLPLAYING), so the reset comes before
    // CloseDevice().
    if (waveInReset(DeviceHandle) != MMSYSERR_NOERROR)
        ReportError("Error in waveInReset");
    CloseDevice();
}

void TWaveIn::CloseDevice()
{
    if (!DeviceOpen)
        return;
    // Unpreparing needs the open handle, so it precedes waveInClose(). A failure is reported and
    // the remaining slots still get their turn.
    for (int slot = 0; slot < SlotCount(BufferCount); ++slot) {
        const MMRESULT code = waveInUnprepareHeader(DeviceHandle, Headers[slot], sizeof(WAVEHDR));
        if (code != MMSYSERR_NOERROR)
            ReportError("Error in waveInUnprepareHeader " + UnprepareErrorText(code));
    }
    if (waveInClose(DeviceHandle) != MMSYSERR_NOERROR)
        ReportError("Error closing input device");
    // Cleared even when closing failed, so a second call returns at once.
    DeviceOpen = false;
}

void TWaveIn::ReportError(const std::string& text)
{
    // Stored before the callback, so a handler that reads LastError finds this text.
    LastError = text;
    if (OnError)
        OnError(text);
}

std::uint64_t TWaveIn::LostInputCount() const
{
    // CloseDevice() leaves DeviceHandle as it was, so DeviceOpen is what tells whether it may be
    // used; a closed device counts 0.
    if (!DeviceOpen || !DeviceHandle)
        return 0;
    return DeviceHandle->overrunCount() + DeviceHandle->deviceOverflowCount();
}
