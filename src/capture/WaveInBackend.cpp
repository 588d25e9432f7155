// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/WaveInBackend.h"

#include "capture/PortAudioWaveIn.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <memory>

WaveInStream::WaveInStream(HWND callbackWindow, const WAVEFORMATEX& format)
    : m_callbackWindow(callbackWindow), m_format(format)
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
    std::lock_guard guard(m_lock);
    if (m_queueSize == MaxQueued)
        return MMSYSERR_NOMEM;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    m_queue[(m_queueHead + m_queueSize) % MaxQueued] = header;
    ++m_queueSize;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInStream::start()
{
    if (m_started)
        return MMSYSERR_NOERROR;
    const MMRESULT result = startInput();
    if (result == MMSYSERR_NOERROR)
        m_started = true;
    return result;
}

MMRESULT WaveInStream::reset()
{
    MMRESULT result = MMSYSERR_NOERROR;
    if (m_started) {
        result = stopInput();
        m_started = false;
    }
    {
        std::lock_guard guard(m_lock);
        while (m_queueSize > 0)
            moveFrontToFullLocked();
    }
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
    return result;
}

std::size_t WaveInStream::record(const char* bytes, std::size_t byteCount)
{
    std::size_t completed = 0;
    std::lock_guard guard(m_lock);
    while (byteCount > 0) {
        if (m_queueSize == 0) {
            m_overruns.fetch_add(1, std::memory_order_relaxed);
            const std::size_t frameBytes = std::max<std::size_t>(1, m_format.nBlockAlign);
            m_droppedFrames.fetch_add(byteCount / frameBytes, std::memory_order_relaxed);
            break;
        }
        WAVEHDR* header = m_queue[m_queueHead];
        const std::size_t room = header->dwBufferLength - header->dwBytesRecorded;
        const std::size_t n = std::min(room, byteCount);
        std::memcpy(header->lpData + header->dwBytesRecorded, bytes, n);
        header->dwBytesRecorded += static_cast<DWORD>(n);
        bytes += n;
        byteCount -= n;
        if (header->dwBytesRecorded >= header->dwBufferLength) {
            moveFrontToFullLocked();
            ++completed;
        }
    }
    return completed;
}

void WaveInStream::moveFrontToFullLocked()
{
    WAVEHDR* header = m_queue[m_queueHead];
    m_queueHead = (m_queueHead + 1) % MaxQueued;
    --m_queueSize;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    m_full[(m_fullHead + m_fullSize) % MaxQueued] = header;
    ++m_fullSize;
}

void WaveInStream::postFullBuffers()
{
    std::array<WAVEHDR*, MaxQueued> done{};
    std::size_t count = 0;
    {
        std::lock_guard guard(m_lock);
        while (m_fullSize > 0) {
            done[count++] = m_full[m_fullHead];
            m_fullHead = (m_fullHead + 1) % MaxQueued;
            --m_fullSize;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (m_callbackWindow)
            QCoreApplication::postEvent(m_callbackWindow, new WimDataEvent(this, done[i]));
    }
}

void WaveInStream::postFailure(const std::string& text)
{
    if (m_callbackWindow)
        QCoreApplication::postEvent(m_callbackWindow, new WimErrorEvent(this, text));
}

std::size_t WaveInStream::queuedCount() const
{
    std::lock_guard guard(m_lock);
    return m_queueSize;
}

std::size_t WaveInStream::frontRoom() const
{
    std::lock_guard guard(m_lock);
    if (m_queueSize == 0)
        return 0;
    const WAVEHDR* header = m_queue[m_queueHead];
    return header->dwBufferLength - header->dwBytesRecorded;
}

std::string WaveInBackend::errorText(MMRESULT) const
{
    return {};
}

MMRESULT WaveInBackend::intercept(const char*)
{
    return MMSYSERR_NOERROR;
}

namespace {
WaveInBackend* installedBackend = nullptr;
std::unique_ptr<WaveInBackend> defaultBackend;
}

WaveInBackend& CurrentWaveInBackend()
{
    if (installedBackend)
        return *installedBackend;
    if (!defaultBackend)
        defaultBackend = std::make_unique<PortAudioBackend>();
    return *defaultBackend;
}

WaveInBackend* SetWaveInBackend(WaveInBackend* backend)
{
    WaveInBackend* previous = installedBackend;
    installedBackend = backend;
    return previous;
}
