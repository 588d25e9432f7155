// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one thread that talks to the PulseAudio server. It owns a plain
// pa_mainloop, the connection and every stream on the server, and is the
// audio thread of the PulseAudio backends: it copies what arrived into the
// queued buffers, renders what the server asks to play, and wakes the
// window's thread.
//
// The window's thread hands it calls through TimedCalls and waits for each
// at most a time limit. The thread itself never blocks on the server
// (libpulse's sockets are non-blocking): a server that stops answering leaves
// a call pending, never the thread. While a call the window gave up on is
// still pending, every new call that needs the server's answer fails at once;
// calls that need no answer (start, stop, close) always go through.

#include "capture/CallbackGate.h"
#include "capture/TimedCalls.h"
#include "capture/WaveApi.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PlaybackFeed;
class PulseServerLoop;
class PulseStream;
class WaveInStream;

/// One PulseAudio source, as the server lists it.
struct PulseAudioSource {
    std::string name;        ///< the server's name, e.g. "alsa_input.pci-0000_00_1b.0.analog-stereo"
    std::string description; ///< what people read, e.g. "Built-in Audio Analog Stereo"
    bool isMonitor = false;  ///< the monitor of a sink (what a sink plays)
    bool isDefault = false;  ///< the server's default source
};

/// One PulseAudio sink (a place sound is played to), as the server lists it.
struct PulseAudioSink {
    std::string name;        ///< the server's name, e.g. "alsa_output.pci-0000_00_1b.0.analog-stereo"
    std::string description; ///< what people read, e.g. "Built-in Audio Analog Stereo"
    bool isDefault = false;  ///< the server's default sink
};

class PulseAudioThread {
public:
    /// The thread of the process, started on first use. Never destroyed, and
    /// never joined: it may be waiting for a silent server when the program
    /// ends.
    static PulseAudioThread& instance();

    using Outcome = TimedCalls::Outcome;

    /// What the calls give back; error is a PulseAudio error code (0: none).
    struct Result {
        Outcome outcome = Outcome::Refused;
        int error = 0;
        bool badDevice = false;         ///< open: no source has that number
        PulseStream* stream = nullptr;  ///< open: the stream, a handle for the calls below
        std::vector<PulseAudioSource> sources;
        std::vector<PulseAudioSink> sinks;
    };

    /// Connects to the server (once; later calls reuse the connection).
    Result connect(std::chrono::milliseconds limit);
    /// The server's sources, monitors included, in the server's order.
    Result listSources(std::chrono::milliseconds limit);
    /// Opens a record stream in \a format, corked: from the source \a name,
    /// else from the \a deviceId-th source, or with WAVE_MAPPER from the
    /// default source. The stream records through \a gate once started.
    Result openRecord(UINT deviceId, const std::string& name, const WAVEFORMATEX& format,
                      std::shared_ptr<CallbackGate<WaveInStream>> gate, std::chrono::milliseconds limit);

    /// The server's sinks, in the server's order.
    Result listSinks(std::chrono::milliseconds limit);
    /// Opens a playback stream of 44100 Hz 16-bit stereo, corked, to the sink
    /// \a sink (empty: the default sink), the server keeping \a latency of
    /// sound queued. Once started, the stream plays what \a gate's feed
    /// renders, silence while it is detached.
    Result openPlayback(const std::string& sink, std::chrono::milliseconds latency,
                        std::shared_ptr<CallbackGate<PlaybackFeed>> gate, std::chrono::milliseconds limit);

    /// Uncorks \a stream and feeds it from then on. error: the stream failed
    /// since it was opened.
    Result start(PulseStream* stream, std::chrono::milliseconds limit);
    /// Stops feeding \a stream and corks it (not waiting for the server).
    Outcome stop(PulseStream* stream, std::chrono::milliseconds limit);
    /// Disconnects and frees \a stream; done by the thread even when the
    /// wait times out. The handle is invalid from the call on.
    Outcome close(PulseStream* stream, std::chrono::milliseconds limit);
    /// As close(), without waiting.
    void closeLater(PulseStream* stream);

    /// True while a call the window gave up on still waits for the server.
    bool stuck() const { return m_calls->stuck(); }
    /// Calls whose callers gave up waiting, since the thread started.
    std::uint64_t timeOuts() const { return m_calls->timeOuts(); }

    PulseAudioThread(const PulseAudioThread&) = delete;
    PulseAudioThread& operator=(const PulseAudioThread&) = delete;

private:
    PulseAudioThread();

    TimedCalls* m_calls;             // shared with the thread, never freed
    PulseServerLoop* m_loop = nullptr; // the thread's own state; nullptr if it could not start
};
