// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one thread that talks to the PulseAudio server and records from it. It
// owns a plain pa_mainloop, the connection (pa_context) and every record
// stream, and is the audio thread of the PulseAudio backend: it copies what
// arrived into the queued buffers and wakes the window's thread.
//
// The window's thread hands it calls through a lock-free queue and waits for
// each at most a time limit. The thread itself never blocks on the server
// (libpulse's sockets are non-blocking): a server that stops answering leaves
// a call pending, never the thread. While a call the window gave up on is
// still pending, every new call that needs the server's answer fails at once;
// calls that need no answer (start, stop, close) always go through.

#include "capture/WaveApi.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WaveInStream;

/// One PulseAudio source, as the server lists it.
struct PulseAudioSource {
    std::string name;        ///< the server's name, e.g. "alsa_input.pci-0000_00_1b.0.analog-stereo"
    std::string description; ///< what people read, e.g. "Built-in Audio Analog Stereo"
    bool isMonitor = false;  ///< the monitor of a sink (what a sink plays)
    bool isDefault = false;  ///< the server's default source
};

/// What a record stream's owner and the capture thread share. The stream is
/// reached only between enter() and leave(); once detach() returned, the
/// thread does not touch it (nor its wake-up descriptor) again.
struct PulseAudioGate {
    /// Why the input stopped on its own, set once by the capture thread.
    enum Failure : int { None = 0, ServerLost, StreamFailed, Silent };

    std::atomic<WaveInStream*> stream{nullptr};
    std::atomic<int> inside{0};
    /// The eventfd that wakes the window's thread; set before the first attach.
    int wakeFd = -1;
    std::atomic<int> failure{None};
    std::atomic<int> failureError{0}; ///< the PulseAudio error code, written before failure

    /// Capture thread: the stream, or nullptr when detached. Every enter() is
    /// followed by leave().
    WaveInStream* enter()
    {
        inside.fetch_add(1, std::memory_order_seq_cst);
        return stream.load(std::memory_order_seq_cst);
    }
    void leave() { inside.fetch_sub(1, std::memory_order_release); }
    /// Capture thread, between enter() and leave(): wakes the window's thread.
    void wake() const;

    /// Window's thread.
    void attach(WaveInStream* s) { stream.store(s, std::memory_order_seq_cst); }
    /// Window's thread: no record() runs after this returns. The wait lasts
    /// at most one drain's copy.
    void detach();
};

class PulseAudioThread {
public:
    /// The thread of the process, started on first use. Never destroyed, and
    /// never joined: it may be waiting for a silent server when the program
    /// ends.
    static PulseAudioThread& instance();

    /// How a call went.
    enum class Outcome {
        Done,     ///< the thread answered in time
        TimedOut, ///< no answer in time; the call is left to the thread
        Refused,  ///< an earlier call still waits for the server: not sent
    };

    /// An open record stream, owned by the capture thread; only a handle here.
    struct Channel;

    /// What the server-bound calls give back; error is a PulseAudio error
    /// code (0: none).
    struct Result {
        Outcome outcome = Outcome::Refused;
        int error = 0;
        bool badDevice = false; ///< open: no source has that number
        Channel* channel = nullptr;
        std::vector<PulseAudioSource> sources;
    };

    /// Connects to the server (once; later calls reuse the connection).
    Result connect(std::chrono::milliseconds limit);
    /// The server's sources, monitors included, in the server's order.
    Result listSources(std::chrono::milliseconds limit);
    /// Opens a record stream in \a format, corked: from the source \a name,
    /// else from the \a deviceId-th source, or with WAVE_MAPPER from the
    /// default source. The stream records through \a gate once started.
    Result open(UINT deviceId, const std::string& name, const WAVEFORMATEX& format,
                std::shared_ptr<PulseAudioGate> gate, std::chrono::milliseconds limit);

    /// Uncorks \a channel and feeds what arrives from then on to its gate's
    /// stream. error: the stream failed since it was opened.
    Result start(Channel* channel, std::chrono::milliseconds limit);
    /// Stops feeding \a channel's gate and corks the stream (not waiting for
    /// the server).
    Outcome stop(Channel* channel, std::chrono::milliseconds limit);
    /// Disconnects and frees \a channel; done by the thread even when the
    /// wait times out. The handle is invalid from the call on.
    Outcome close(Channel* channel, std::chrono::milliseconds limit);
    /// As close(), without waiting.
    void closeLater(Channel* channel);

    /// True while a call the window gave up on still waits for the server.
    bool stuck() const { return m_abandoned.load(std::memory_order_acquire) > 0; }

    PulseAudioThread(const PulseAudioThread&) = delete;
    PulseAudioThread& operator=(const PulseAudioThread&) = delete;

    struct Command;
    class Loop;

private:
    PulseAudioThread();
    /// Hands \a command to the thread and waits for its answer at most
    /// \a limit. \a needsServer: refused while the server is stuck.
    Outcome call(Command* command, std::chrono::milliseconds limit, bool needsServer);
    void post(Command* command);

    std::atomic<Command*> m_inbox{nullptr};
    std::atomic<int> m_abandoned{0};
    int m_commandFd = -1;
    Loop* m_loop = nullptr; // the thread's own state
};
