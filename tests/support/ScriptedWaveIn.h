// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An in-process input device driven by its caller: the tests and benchmarks
// choose how many devices there are, make any operation fail with a chosen
// code, and deliver buffers of given samples on demand.

#include "capture/WaveInBackend.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ScriptedStream;

/// A scripted capture backend. Install it with SetWaveInBackend.
class ScriptedWaveIn : public WaveInBackend {
public:
    ScriptedWaveIn();
    ~ScriptedWaveIn() override;

    /// Number of input devices reported.
    void setDeviceCount(UINT count) { m_devices = count; }
    /// The devices it lists as a sound input's devices, and the one chosen.
    void setInputDevices(std::vector<InputDevice> devices) { m_inputDevices = std::move(devices); }
    std::vector<InputDevice> inputDevices(std::string* error = nullptr) override;
    void chooseInputDevice(const std::string& id) override { m_chosen = id; }
    std::string chosenInputDevice() const override { return m_chosen; }

    /// Makes \a operation ("open", "prepare", "add", "start", "reset",
    /// "unprepare", "close") fail with \a code: the first \a skip calls
    /// succeed, the next \a times calls fail (-1: every call from then on).
    void failOperation(const std::string& operation, MMRESULT code, int skip = 0, int times = -1);
    void clearFailures() { m_rules.clear(); }

    /// Fills the oldest queued buffer of the open device with \a samples
    /// (interleaved 16-bit; zeros after them when there are fewer) and posts
    /// its MM_WIM_DATA. Returns false when no buffer is queued.
    bool deliver(std::span<const std::int16_t> samples);
    /// The open device fails on its own, saying \a text, as a sound server
    /// that goes away does. False when no device is open.
    bool fail(const std::string& text);
    /// Input that the open device loses before it reaches a buffer, as a
    /// sound card's overflow does. False when no device is open.
    bool overflow();
    /// Buffers queued with the open device (0 when none is open).
    std::size_t queuedCount() const;
    bool isOpen() const { return m_stream != nullptr; }
    bool isStarted() const;

    /// Every wave-input operation that reached the device, in order, while
    /// the log is on (it is at first; a long run turns it off).
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    void setCallLog(bool on) { m_logCalls = on; }

    UINT deviceCount() override;
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                       MMRESULT& error) override;
    MMRESULT intercept(const char* operation) override;

private:
    friend class ScriptedStream;
    struct Rule {
        std::string operation;
        MMRESULT code;
        int skip;
        int times;
    };
    UINT m_devices = 1;
    std::vector<InputDevice> m_inputDevices;
    std::string m_chosen;
    std::vector<Rule> m_rules;
    std::vector<std::string> m_calls;
    bool m_logCalls = true;
    std::vector<char> m_scratch;
    ScriptedStream* m_stream = nullptr;
};
