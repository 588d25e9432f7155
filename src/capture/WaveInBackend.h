// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device side of the capture layer. A backend counts and opens input
// devices; each open device is a WaveInStream that owns the queue of headers
// the recorder hands it and gives them back, full, in queue order.

#include "capture/WaveApi.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <QEvent>

/// The posted event that carries one full buffer to the callback window:
/// MM_WIM_DATA with the header's address as its parameter.
class WimDataEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + MM_WIM_DATA);
    WimDataEvent(HWAVEIN device, WAVEHDR* header) : QEvent(EventType), m_device(device), m_header(header) {}
    HWAVEIN device() const { return m_device; }
    WAVEHDR* header() const { return m_header; }

private:
    HWAVEIN m_device;
    WAVEHDR* m_header;
};

/// Posted to the callback window when an open device fails on its own (the
/// sound server went away, the device stopped delivering): the capture
/// layer's way of saying that no more buffers will come.
class WimErrorEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + MM_WIM_DATA + 1);
    WimErrorEvent(HWAVEIN device, std::string text)
        : QEvent(EventType), m_device(device), m_text(std::move(text))
    {
    }
    HWAVEIN device() const { return m_device; }
    const std::string& text() const { return m_text; }

private:
    HWAVEIN m_device;
    std::string m_text;
};

/// One open input device: the queue of headers it fills and the hand-back of
/// full buffers to the callback window. Subclasses only start and stop the
/// flow of input; the queue and the messages are handled here.
class WaveInStream {
public:
    static constexpr std::size_t MaxQueued = 64;

    WaveInStream(HWND callbackWindow, const WAVEFORMATEX& format);
    virtual ~WaveInStream();
    WaveInStream(const WaveInStream&) = delete;
    WaveInStream& operator=(const WaveInStream&) = delete;

    // GUI thread.
    MMRESULT prepare(WAVEHDR* header);
    MMRESULT unprepare(WAVEHDR* header);
    MMRESULT addBuffer(WAVEHDR* header);
    MMRESULT start();
    /// Stops the input and hands every queued buffer back as done; their
    /// messages are posted in queue order after any already full ones.
    MMRESULT reset();
    /// Stops the input for good; the stream is deleted right after.
    MMRESULT close();

    /// Copies interleaved input into the oldest queued buffers, moving every
    /// buffer that becomes full to the hand-back list. Input that finds no
    /// queued buffer is dropped and counted as an overrun. Returns the number
    /// of buffers that became full.
    /// Runs on the audio thread: it takes the queue lock briefly and never
    /// allocates.
    std::size_t record(const char* bytes, std::size_t byteCount);

    /// Posts MM_WIM_DATA for every buffer on the hand-back list, oldest first.
    /// GUI thread.
    void postFullBuffers();
    /// Tells the callback window that the device failed. GUI thread.
    void postFailure(const std::string& text);

    std::size_t queuedCount() const;
    /// Bytes still to be recorded into the oldest queued buffer (0: none queued).
    std::size_t frontRoom() const;
    /// Times input arrived while no buffer was queued, and the frames lost.
    std::uint64_t overrunCount() const { return m_overruns.load(); }
    std::uint64_t droppedFrames() const { return m_droppedFrames.load(); }
    const WAVEFORMATEX& format() const { return m_format; }
    bool started() const { return m_started; }

protected:
    /// Starts the flow of input into record(). GUI thread.
    virtual MMRESULT startInput() = 0;
    /// Stops the flow; when it returns, record() is no longer called. GUI thread.
    virtual MMRESULT stopInput() = 0;
    /// Called from the audio thread after record() completed buffers; the
    /// subclass must arrange for postFullBuffers() on the GUI thread.
    virtual void wakeGuiThread() {}

private:
    HWND m_callbackWindow;
    WAVEFORMATEX m_format;
    bool m_started = false;

    mutable std::mutex m_lock;
    std::array<WAVEHDR*, MaxQueued> m_queue{};
    std::size_t m_queueHead = 0;
    std::size_t m_queueSize = 0;
    std::array<WAVEHDR*, MaxQueued> m_full{};
    std::size_t m_fullHead = 0;
    std::size_t m_fullSize = 0;

    std::atomic<std::uint64_t> m_overruns{0};
    std::atomic<std::uint64_t> m_droppedFrames{0};

    void moveFrontToFullLocked();
};

/// A kind of input device: counts devices, opens one, and names its own
/// failure codes.
class WaveInBackend {
public:
    virtual ~WaveInBackend() = default;
    virtual UINT deviceCount() = 0;
    /// Opens the device (WAVE_MAPPER: the default input) for the format.
    /// On failure returns nullptr and sets \a error.
    virtual WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                               MMRESULT& error) = 0;
    /// The text of a backend's own failure code (WAVERR_HOSTERROR_BASE and
    /// above); empty when the code is not its own.
    virtual std::string errorText(MMRESULT code) const;
    /// Lets a backend fail a header operation on purpose (the scripted device).
    virtual MMRESULT intercept(const char* operation);
};

/// The backend the wave-input operations use. The first call without an
/// installed backend creates the PortAudio backend.
WaveInBackend& CurrentWaveInBackend();
/// Installs \a backend (not owned; nullptr restores the default) and returns
/// the one it replaces.
WaveInBackend* SetWaveInBackend(WaveInBackend* backend);
