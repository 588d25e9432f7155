// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/WaveInBackend.h"

#include "capture/CaptureGlobals.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <memory>

// Moves headers between two threads: addBuffer queues prepared ones, record fills them oldest
// first, handBack passes them to the second ring, and postFullBuffers posts them to the callback
// window. WHDR_INQUEUE marks a header as the stream's from addBuffer until handBack. The backend
// functions at the end give defaults for a backend with one fixed input and pick the installed
// backend over the default one.
WaveInStream::WaveInStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance)
    : m_callbackWindow(callbackWindow), m_format(format), m_instance(instance)
{
}

WaveInStream::~WaveInStream() = default;

MMRESULT WaveInStream::prepare(WAVEHDR* header)
{
    if (!header || !header->lpData)
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInStream::unprepare(WAVEHDR* header)
{
    if (!header)
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInStream::addBuffer(WAVEHDR* header)
{
    if (!header)
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // The count covers the buffer being filled too: with 62 waiting and one in progress it is 63,
    // and another is refused.
    if (m_queuedCount.load(std::memory_order_acquire) >= MaxQueued)
        return MMSYSERR_NOMEM;
    // The header is the audio side's from the push on: set it up first.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    // Counted before the push, because the audio side may fill the header and subtract it at once,
    // which would take an unsigned count below zero.
    m_queuedCount.fetch_add(1, std::memory_order_acq_rel);
    if (!m_queued.push(header)) {
        m_queuedCount.fetch_sub(1, std::memory_order_acq_rel);
        header->dwFlags &= ~WHDR_INQUEUE;
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInStream::start()
{
    if (m_started)
        return MMSYSERR_NOERROR;
    const MMRESULT result = startInput();
    // A failed start leaves m_started false, so start can be tried again.
    if (result == MMSYSERR_NOERROR)
        m_started = true;
    return result;
}

MMRESULT WaveInStream::reset()
{
    MMRESULT result = MMSYSERR_NOERROR;
    if (m_started) {
        result = stopInput();
        // Cleared even when stopInput fails; the buffers are still handed back and the error is
        // returned at the end.
        m_started = false;
    }
    // The input has stopped: this thread now plays the audio side too.
    if (m_current) {
        // Goes first because it is older than anything still queued. It may be partly filled;
        // dwBytesRecorded says how far.
        handBack(m_current);
        m_current = nullptr;
    }
    WAVEHDR* header = nullptr;
    while (m_queued.pop(header))
        handBack(header);
    postFullBuffers();
    return result;
}

MMRESULT WaveInStream::close()
{
    MMRESULT result = MMSYSERR_NOERROR;
    if (m_started) {
        result = stopInput();
        m_started = false;
    }
    // The device is released even if stopping failed; the earlier error is the one returned.
    const MMRESULT closed = closeInput();
    return result != MMSYSERR_NOERROR ? result : closed;
}

// Input may span buffers. With 4 bytes of room in the current buffer and an empty 8-byte one
// queued, 10 bytes fill the first, put 6 in the second and return 1; the second stays in m_current
// for the next call.
std::size_t WaveInStream::record(const char* bytes, std::size_t byteCount)
{
    std::size_t completed = 0;
    while (byteCount > 0) {
        if (!m_current && !m_queued.pop(m_current)) {
            // Counts once per call, however many bytes are dropped.
            m_overruns.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        WAVEHDR* header = m_current;
        const std::size_t room = header->dwBufferLength - header->dwBytesRecorded;
        const std::size_t n = std::min(room, byteCount);
        std::memcpy(header->lpData + header->dwBytesRecorded, bytes, n);
        header->dwBytesRecorded += static_cast<DWORD>(n);
        bytes += n;
        byteCount -= n;
        if (header->dwBytesRecorded >= header->dwBufferLength) {
            handBack(header);
            m_current = nullptr;
            ++completed;
        }
    }
    return completed;
}

void WaveInStream::handBack(WAVEHDR* header)
{
    // The flags change before the push, since the GUI thread may take the header as soon as it is
    // in the ring.
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    // The ring holds twice as many headers as can ever be queued, so a push
    // fails only for a header queued twice, which addBuffer refuses.
    if (m_full.push(header))
        m_queuedCount.fetch_sub(1, std::memory_order_acq_rel);
}

void WaveInStream::postFullBuffers()
{
    WAVEHDR* header = nullptr;
    // The ring is emptied even without a callback window; its headers then go unannounced. Qt owns
    // and deletes each posted event.
    while (m_full.pop(header)) {
        if (m_callbackWindow)
            QCoreApplication::postEvent(m_callbackWindow, new WimDataEvent(m_instance, header));
    }
}

void WaveInStream::postFailure(const std::string& text)
{
    if (m_callbackWindow)
        QCoreApplication::postEvent(m_callbackWindow, new WimErrorEvent(m_instance, text));
}

void WaveInStream::postWarning(const std::string& text)
{
    if (m_callbackWindow)
        QCoreApplication::postEvent(m_callbackWindow, new WimErrorEvent(m_instance, text, true));
}

std::size_t WaveInStream::frontRoom() const
{
    const WAVEHDR* header = m_current;
    if (!header) {
        // front() only looks, leaving the header queued. addBuffer zeroed its dwBytesRecorded, so
        // the result is its full length.
        WAVEHDR* const* oldest = m_queued.front();
        if (!oldest)
            return 0;
        header = *oldest;
    }
    return header->dwBufferLength - header->dwBytesRecorded;
}

std::vector<InputDevice> WaveInBackend::inputDevices(std::string*)
{
    return {};
}

void WaveInBackend::chooseInputDevice(const std::string&) {}

std::string WaveInBackend::chosenInputDevice() const
{
    return {};
}

std::string WaveInBackend::errorText(MMRESULT) const
{
    return {};
}

MMRESULT WaveInBackend::intercept(const char*)
{
    return MMSYSERR_NOERROR;
}

WaveInBackend& CurrentWaveInBackend()
{
    if (InstalledWaveInBackend)
        return *InstalledWaveInBackend;
    // Created on demand, so a process that installs its own backend before any call here does not
    // touch the system's sound devices through this function.
    if (!DefaultWaveInBackend)
        DefaultWaveInBackend = MakeSoundInputBackend();
    return *DefaultWaveInBackend;
}

WaveInBackend* SetWaveInBackend(WaveInBackend* backend)
{
    WaveInBackend* previous = InstalledWaveInBackend;
    InstalledWaveInBackend = backend;
    // Null when the default was in use; passing the result back to this function restores the
    // earlier state either way.
    return previous;
}
