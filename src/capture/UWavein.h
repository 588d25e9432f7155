// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave-input recorder: owns one input device and a ring of recording
// buffers, and hands the buffers to the device one at a time in ring order.

#include "capture/WaveApi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

/// The text of a multimedia result code, as the capture layer words it.
std::string WaveErrorText(MMRESULT code);

/// Records from the default input device into a ring of 1 to 8 buffers; a
/// count outside that range is reported by Create and leaves the recorder
/// without buffers. The
/// device posts MM_WIM_DATA to CallbackWindow for every full buffer; the owner
/// processes it, counts it in BuffersDone and calls AddNextBuffer. Every
/// failure is reported through ReportError; nothing throws or is shown.
/// All operations run on the thread that owns CallbackWindow.
class TWaveIn {
public:
    static constexpr int MaxBuffers = 8;

    /// Allocates the format, the headers and the buffers; counts devices.
    TWaveIn(HWND window, std::int32_t bytes, std::int32_t count);
    /// Frees what Create allocated. Meant for a recorder whose device is closed.
    virtual ~TWaveIn();
    TWaveIn(const TWaveIn&) = delete;
    TWaveIn& operator=(const TWaveIn&) = delete;

    /// Opens the device in Format (stopping and closing it first) and
    /// prepares every header; queues nothing.
    void Open();
    /// Starts recording and queues all buffers but one.
    bool Start();
    /// Queues the ring's next buffer.
    bool AddNextBuffer();
    /// Resets and closes the device; buffers handed back still post messages.
    void Stop();
    /// Unprepares every header and closes the device.
    void CloseDevice();
    /// Stores the text as LastError and passes it to OnError when set.
    void ReportError(const std::string& text);

    /// Input the open device lost since it was opened: times input arrived
    /// with no buffer queued, and times the device itself overflowed. 0 while
    /// no device is open.
    std::uint64_t LostInputCount() const;

    bool DeviceOpen = false;
    std::int32_t BufferBytes = 0;
    std::int32_t NextBuffer = 0;
    HWND CallbackWindow = nullptr;
    std::array<WAVEHDR*, MaxBuffers> Headers{};
    bool Recording = false;
    std::int32_t RecordBytes = 0;
    std::int32_t BuffersAdded = 0;
    std::int32_t BuffersDone = 0;
    std::int32_t BufferCount = 0;
    WAVEFORMATEX* Format = nullptr;
    std::string LastError;
    std::array<char*, MaxBuffers> Buffers{};
    HWAVEIN DeviceHandle = nullptr;
    std::function<void(const std::string&)> OnError;
    /// The instance value of the current opening of the device: its messages
    /// carry it, so that buffers of an earlier opening (or of a recorder
    /// since freed) are told apart. Unique in the process, never 0.
    DWORD_PTR Instance = 0;

private:
    bool AllocFormat();
    void FreeFormat();
    bool AllocHeaders();
    void FreeHeaders();
    bool AllocBuffers();
    void FreeBuffers();
    void InitHeaders();
};
