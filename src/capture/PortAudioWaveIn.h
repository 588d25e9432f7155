// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture backend of the program: the default (or a chosen) input device
// through PortAudio, 16-bit interleaved at the format's rate.

#include "capture/WaveInBackend.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

/// One PortAudio device that records, as the command line lists it.
struct PortAudioInput {
    int index = -1;         ///< PortAudio's device index
    std::string name;
    std::string hostApi;    ///< name of the host API (ALSA, JACK, ...)
    int channels = 0;       ///< most input channels it offers
    bool isDefault = false; ///< PortAudio's default input
};

/// Counts and opens PortAudio input devices. Every PortAudio call runs on
/// the PortAudio worker thread and is waited for at most a time limit, so a
/// sound server that stops answering costs the window a bounded wait once and
/// then makes the calls fail at once until it answers again. PortAudio is
/// initialised on first use and terminated when the backend is destroyed.
class PortAudioBackend : public WaveInBackend {
public:
    /// How long opening, starting or listing may take before the sound
    /// system counts as not answering.
    static constexpr std::chrono::milliseconds OpenLimit{1500};
    /// How long stopping or closing a stream may take; the program's end
    /// waits for at most both.
    static constexpr std::chrono::milliseconds StopLimit{400};

    PortAudioBackend();
    ~PortAudioBackend() override;

    /// The devices that record; 1 when the sound system does not answer in
    /// time, so that the opening that follows reports that.
    UINT deviceCount() override;
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                       MMRESULT& error) override;
    std::string errorText(MMRESULT code) const override;

    /// The result code that carries a PortAudio error.
    static MMRESULT codeFor(int paError);
    /// The result code of a sound system that did not answer in time.
    static MMRESULT notAnswering();

    /// Records from the PortAudio device \a index when the default input
    /// (WAVE_MAPPER) is opened; -1 goes back to PortAudio's default input.
    void setInputDevice(int index) { m_inputDevice = index; }

    /// The devices that record, their ids PortAudio's device indices.
    std::vector<InputDevice> inputDevices(std::string* error = nullptr) override;
    void chooseInputDevice(const std::string& id) override;
    std::string chosenInputDevice() const override;

    /// The devices that record, in PortAudio's order. When PortAudio cannot
    /// start (or does not answer in time) the list is empty and \a error (if
    /// given) says why.
    static std::vector<PortAudioInput> listInputs(std::string* error = nullptr);

private:
    // Set on the worker thread, read on the window's; shared with calls
    // that may end after the backend is gone.
    std::shared_ptr<std::atomic<bool>> m_initialised = std::make_shared<std::atomic<bool>>(false);
    int m_inputDevice = -1;
};
