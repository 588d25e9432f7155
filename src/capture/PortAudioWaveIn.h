// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture backend of the sound system without a PulseAudio server: the
// default (or a chosen) input device through PortAudio, 16-bit interleaved at
// the format's rate.

#include "capture/PortAudioSession.h"
#include "capture/WaveInBackend.h"

#include <chrono>
#include <string>
#include <vector>

/// Counts and opens PortAudio input devices. Every PortAudio call runs on
/// the PortAudio worker thread and is waited for at most a time limit, so a
/// sound server that stops answering costs the window a bounded wait once and
/// then makes the calls fail at once until it answers again. Counting or
/// listing the devices reads them afresh; a chosen device is known by its
/// name, so that it is found again after the list changed. PortAudio is
/// initialised on first use and terminated when the last backend goes.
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

    /// The devices that record, read afresh; 1 when the sound system does
    /// not answer in time, so that the opening that follows reports that.
    UINT deviceCount() override;
    /// WAVE_MAPPER records from the device chosen, else from PortAudio's
    /// default input; a number is a position among the devices that record.
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                       MMRESULT& error) override;
    std::string errorText(MMRESULT code) const override;

    /// The result code that carries a PortAudio error.
    static MMRESULT codeFor(int paError);
    /// The result code of a sound system that did not answer in time.
    static MMRESULT notAnswering();

    /// The devices that record, read afresh; their ids are their names.
    std::vector<InputDevice> inputDevices(std::string* error = nullptr) override;
    /// Records from the device of this name (of inputDevices) when the
    /// default input is opened; empty: PortAudio's default input.
    void chooseInputDevice(const std::string& id) override { m_inputDevice = id; }
    std::string chosenInputDevice() const override { return m_inputDevice; }

private:
    /// The devices that record, read afresh, in PortAudio's order. When
    /// PortAudio cannot start (or does not answer in time) the list is empty
    /// and \a error (if given) says why.
    static std::vector<PortAudioInput> listInputs(std::string* error);

    std::string m_inputDevice;
};
