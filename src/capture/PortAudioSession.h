// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PortAudio as the worker thread sees it: whether it is initialised, which
// streams are open, and its devices as last scanned.

#include <portaudio.h>

#include <atomic>
#include <string>
#include <vector>

class PortAudioStream;

/// One PortAudio device that records or plays, as the command line lists it.
struct PortAudioDevice {
    int index = -1;         ///< PortAudio's device index in the last scan
    std::string name;
    std::string hostApi;    ///< name of the host API (ALSA, JACK, ...)
    int channels = 0;       ///< most channels it offers in its direction
    bool isDefault = false; ///< PortAudio's default device of its direction
};
using PortAudioInput = PortAudioDevice;

/// PortAudio's state in the process. PortAudio reads its devices only when
/// it is initialised; rescan() starts it afresh, closing the open streams
/// first and opening them again by their devices' names. It is terminated
/// when no backend uses it and no stream is open. What ALSA and JACK say
/// while it starts and ends is dropped through their own message handlers;
/// the process's standard error is never touched. Worker thread only, but
/// for quiet().
class PortAudioSession {
public:
    /// The session of the process.
    static PortAudioSession& instance();

    /// Initialises PortAudio unless it is.
    PaError initialise();
    /// Reads the devices afresh (the open streams go on, after a short
    /// gap, on the same devices).
    PaError rescan();

    /// A backend starts or stops using PortAudio.
    void addUser() { ++m_users; }
    void removeUser();
    /// Terminates PortAudio if nothing uses it: after a listing without a
    /// backend.
    void release();
    /// A stream was opened or closed.
    void opened(PortAudioStream* stream);
    void closed(PortAudioStream* stream);

    /// The device of this name that records (\a input) or plays; with an
    /// empty name the default one. paNoDevice when there is none.
    static PaDeviceIndex find(const std::string& name, bool input);
    /// The \a nth device that records (\a input) or plays, or paNoDevice.
    static PaDeviceIndex nth(int nth, bool input);
    /// The devices that record, in PortAudio's order.
    static std::vector<PortAudioInput> inputs() { return devices(true); }
    /// The devices that play, in PortAudio's order.
    static std::vector<PortAudioDevice> outputs() { return devices(false); }
    /// The devices that record (\a input) or play, in PortAudio's order.
    static std::vector<PortAudioDevice> devices(bool input);

    /// Whether PortAudio is starting or ending now. Any thread.
    bool quiet() const { return m_quiet.load(std::memory_order_relaxed); }

private:
    class QuietLibraries;
    PortAudioSession() = default;
    void terminateIfUnused();

    bool m_initialised = false;
    int m_users = 0;
    std::vector<PortAudioStream*> m_open;
    std::atomic<bool> m_quiet{false};
    bool m_jackHandled = false; // JACK's messages go through jackMessage
};
