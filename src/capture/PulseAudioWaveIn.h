// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture backend for a PulseAudio server (PulseAudio itself, or
// PipeWire's PulseAudio server): its sources recorded natively through
// libpulse, 16-bit interleaved at the format's rate.

#include "capture/PulseAudioThread.h"
#include "capture/WaveInBackend.h"

#include <chrono>
#include <string>
#include <vector>

/// Counts and opens the sources of the PulseAudio server. The connection,
/// the listing and every stream belong to one capture thread of ours (see
/// PulseAudioThread); the window's thread waits for it at most a time limit,
/// as for the PortAudio backend, so a server that stops answering costs the
/// window a bounded wait once and then makes the calls fail at once until it
/// answers again.
class PulseAudioBackend : public WaveInBackend {
public:
    /// How long connecting, listing or opening may take before the server
    /// counts as not answering.
    static constexpr std::chrono::milliseconds OpenLimit{1500};
    /// How long starting, stopping or closing a stream may take.
    static constexpr std::chrono::milliseconds StopLimit{400};
    /// How long the choice of the system's backend waits for a server.
    static constexpr std::chrono::milliseconds ProbeLimit{1000};

    /// The sources, monitors included; 1 when the server cannot be asked,
    /// so that the opening that follows says why.
    UINT deviceCount() override;
    /// WAVE_MAPPER records from the source chosen, else
    /// from the server's default source; a number is a position in sources().
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                       MMRESULT& error) override;
    std::string errorText(MMRESULT code) const override;

    /// The sources as input devices: the id is the server's name for the
    /// source, the name its description.
    std::vector<InputDevice> inputDevices(std::string* error = nullptr) override;
    /// Records from the source of this PulseAudio name when the default
    /// input (WAVE_MAPPER) is opened; empty goes back to the server's default.
    void chooseInputDevice(const std::string& id) override { m_source = id; }
    std::string chosenInputDevice() const override { return m_source; }

    /// The server's sources in its order, monitors included, the default
    /// marked. Empty when the server cannot be asked, and \a error (if given)
    /// says why.
    static std::vector<PulseAudioSource> sources(std::string* error = nullptr);

    /// What answered at the address libpulse connects to.
    enum class Server {
        Answers,     ///< a server that took the connection
        NotAnswering, ///< something took the connection but did not answer in time
        Absent,      ///< nothing there (no socket, connection refused)
    };
    /// Connects to the server, waiting at most \a limit.
    static Server probe(std::chrono::milliseconds limit = ProbeLimit);
    /// The result code of a PulseAudio error.
    static MMRESULT codeFor(int paError);
    /// The result code of a server that did not answer in time.
    static MMRESULT notAnswering();

private:
    std::string m_source;
};
