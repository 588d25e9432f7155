// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device side of the capture layer. A backend counts and opens input
// devices; each open device is a WaveInStream that owns the queue of headers
// the recorder hands it and gives them back, full, in queue order.

#include "common/SpscRing.h"
#include "capture/WaveApi.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QEvent>

/// The posted event that carries one full buffer to the callback window:
/// MM_WIM_DATA with the header's address as its parameter, and the instance
/// value given to waveInOpen, which tells the owner which opening of a device
/// the buffer comes from.
class WimDataEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + MM_WIM_DATA);
    WimDataEvent(DWORD_PTR instance, WAVEHDR* header) : QEvent(EventType), m_instance(instance), m_header(header) {}
    DWORD_PTR instance() const { return m_instance; }
    /// The buffer. Only for the owner of \a instance while it is open: a
    /// buffer of a device since closed may be freed.
    WAVEHDR* header() const { return m_header; }

private:
    DWORD_PTR m_instance;
    WAVEHDR* m_header;
};

/// Posted to the callback window when an open device fails on its own (the
/// sound server went away, the device stopped delivering): the capture
/// layer's way of saying that no more buffers will come. A lasting one is a
/// warning about input that goes on (a sound file damaged part way): it
/// holds for as long as the device is open.
class WimErrorEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + MM_WIM_DATA + 1);
    WimErrorEvent(DWORD_PTR instance, std::string text, bool lasting = false)
        : QEvent(EventType), m_instance(instance), m_text(std::move(text)), m_lasting(lasting)
    {
    }
    DWORD_PTR instance() const { return m_instance; }
    const std::string& text() const { return m_text; }
    bool lasting() const { return m_lasting; }

private:
    DWORD_PTR m_instance;
    std::string m_text;
    bool m_lasting;
};

/// One open input device: the queue of headers it fills and the hand-back of
/// full buffers to the callback window. Subclasses only start and stop the
/// flow of input; the queue and the messages are handled here.
///
/// The window's thread queues headers and takes back full ones; the device's
/// thread (the audio thread, or the window's own for made-up input) fills
/// them. The two meet in two single-producer, single-consumer rings of
/// header addresses: the audio side never locks and never allocates.
class WaveInStream {
public:
    /// Most headers queued at once.
    static constexpr std::size_t MaxQueued = 63;

    WaveInStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance = 0);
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

    /// Copies interleaved input into the queued buffers, oldest first, and
    /// hands every buffer that becomes full back. Input that finds no queued
    /// buffer is dropped and counted. Returns the number of buffers that
    /// became full.
    /// Runs on the audio thread: it never locks and never allocates.
    std::size_t record(const char* bytes, std::size_t byteCount);
    /// Called on the audio thread after record() completed buffers; the
    /// subclass arranges for postFullBuffers() on the GUI thread. It must
    /// never block, lock or allocate.
    virtual void wakeGuiThread() {}
    /// Counts an overflow the device itself reports (input lost before it
    /// reached record()). Runs on the audio thread.
    void noteDeviceOverflow() { m_deviceOverflows.fetch_add(1, std::memory_order_relaxed); }

    /// Posts MM_WIM_DATA for every buffer handed back, oldest first.
    /// GUI thread.
    void postFullBuffers();
    /// Tells the callback window that the device failed. GUI thread.
    void postFailure(const std::string& text);
    /// Tells the callback window something it should show for as long as
    /// the device is open, while input goes on. GUI thread.
    void postWarning(const std::string& text);

    /// Buffers queued and not yet handed back, the one being filled included.
    std::size_t queuedCount() const { return m_queuedCount.load(std::memory_order_acquire); }
    /// Bytes still to be recorded into the buffer being filled, or into the
    /// oldest queued one (0: none queued). The audio side's view: only for
    /// the thread that calls record(), or while the input is stopped.
    std::size_t frontRoom() const;
    /// Times input arrived while no buffer was queued.
    std::uint64_t overrunCount() const { return m_overruns.load(std::memory_order_relaxed); }
    /// Times the device said that it lost input.
    std::uint64_t deviceOverflowCount() const { return m_deviceOverflows.load(std::memory_order_relaxed); }
    const WAVEFORMATEX& format() const { return m_format; }
    DWORD_PTR instance() const { return m_instance; }
    bool started() const { return m_started; }

protected:
    /// Starts the flow of input into record(). GUI thread.
    virtual MMRESULT startInput() = 0;
    /// Stops the flow; when it returns, record() is not running and will not
    /// be called again. GUI thread.
    virtual MMRESULT stopInput() = 0;
    /// Releases the device after the flow has stopped for good. GUI thread.
    virtual MMRESULT closeInput() { return MMSYSERR_NOERROR; }
private:
    /// Marks \a header done and hands it back. Audio side.
    void handBack(WAVEHDR* header);

    HWND m_callbackWindow;
    WAVEFORMATEX m_format;
    DWORD_PTR m_instance;
    bool m_started = false;

    // GUI -> audio: headers to fill. Audio -> GUI: full headers.
    SpscRing<WAVEHDR*, MaxQueued + 1> m_queued;
    SpscRing<WAVEHDR*, 2 * (MaxQueued + 1)> m_full;
    // The header being filled: the audio side's alone while input flows.
    WAVEHDR* m_current = nullptr;
    std::atomic<std::size_t> m_queuedCount{0};

    std::atomic<std::uint64_t> m_overruns{0};
    std::atomic<std::uint64_t> m_deviceOverflows{0};
};

/// One input device a backend can record from, as a user would choose it.
struct InputDevice {
    std::string id;     ///< the backend's own name for it
    std::string name;   ///< what the user reads
    std::string detail; ///< more about it, such as "ALSA, 2 channels"; may be empty
    bool isDefault = false;
};

/// A kind of input device: counts devices, opens one, and names its own
/// failure codes. A backend of several devices lists them and records from
/// the one chosen when the default input (WAVE_MAPPER) is opened.
class WaveInBackend {
public:
    virtual ~WaveInBackend() = default;
    /// The devices, read afresh; empty for a backend of one fixed input. When
    /// they cannot be read, \a error (if given) says why.
    virtual std::vector<InputDevice> inputDevices(std::string* error = nullptr);
    /// Records from the device \a id (of inputDevices) when the default input
    /// is opened; an empty id goes back to the system's default input.
    virtual void chooseInputDevice(const std::string& id);
    /// The device chosen, or an empty id for the system's default.
    virtual std::string chosenInputDevice() const;
    virtual UINT deviceCount() = 0;
    /// Opens the device (WAVE_MAPPER: the default input) for the format;
    /// its messages carry \a instance. On failure returns nullptr and sets
    /// \a error.
    virtual WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                               DWORD_PTR instance, MMRESULT& error) = 0;
    /// The text of a backend's own failure code (WAVERR_HOSTERROR_BASE and
    /// above); empty when the code is not its own.
    virtual std::string errorText(MMRESULT code) const;
    /// Lets a backend fail a header operation on purpose (the scripted device).
    virtual MMRESULT intercept(const char* operation);
};

/// A new backend of the system's sound input devices (a SystemInputBackend):
/// a PulseAudio server's sources when one is there, else PortAudio's devices.
std::unique_ptr<WaveInBackend> MakeSoundInputBackend();

/// The backend the wave-input operations use. The first call without an
/// installed backend creates one with MakeSoundInputBackend.
WaveInBackend& CurrentWaveInBackend();
/// Installs \a backend (not owned; nullptr restores the default) and returns
/// the one it replaces. Streams already open stay with the backend that
/// opened them.
WaveInBackend* SetWaveInBackend(WaveInBackend* backend);
