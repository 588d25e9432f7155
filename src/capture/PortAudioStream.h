// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PortAudio stream, recording or playing, made and ended only on the
// PortAudio worker thread.

#include <portaudio.h>

#include <atomic>
#include <memory>
#include <string>

/// How a PortAudio stream is opened. The callbacks run on PortAudio's audio
/// thread and get \a context; the stream holds \a context until it is closed,
/// so that a callback that comes late still finds it.
struct PortAudioStreamSetup {
    bool input = true;                ///< records; false: plays
    std::string device;               ///< the device's name; empty: the default device
    int nth = -1;                     ///< at open, with no name: the n-th device of the direction
    int channels = 2;
    double rate = 44100;
    unsigned long framesPerBuffer = 4410;
    double minLatency = 0.2;          ///< seconds at least, whatever the device suggests
    /// PortAudio's stream callback; its user data is context.get().
    PaStreamCallback* process = nullptr;
    /// When the stream ended on its own (not when it was stopped or closed
    /// here); gets context.get().
    void (*ended)(void* context) = nullptr;
    std::shared_ptr<void> context;
};

/// One PortAudio stream on the worker thread. It keeps its device's name, so
/// that a rescan of the devices (which PortAudio can do only by starting
/// afresh) closes it and opens it again on the same device, running if it
/// ran. Every member is for the worker thread but the trampolines, which run
/// on the audio thread.
class PortAudioStream {
public:
    explicit PortAudioStream(PortAudioStreamSetup setup) : m_setup(std::move(setup)) {}
    /// Worker thread: closes the stream if it is still open.
    ~PortAudioStream();
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    /// Opens the stream on its device (initialising PortAudio if need be);
    /// paDeviceUnavailable when the named or default device is not there.
    PaError open();
    PaError start();
    /// Stops at once, without draining.
    PaError abort();
    PaError close();
    bool isOpen() const { return m_stream != nullptr; }

    /// Closes the stream for a rescan of the devices, remembering whether it
    /// ran. Its end is not reported.
    void suspend();
    /// After the rescan: opens it again by its device's name and starts it if
    /// it ran; when that fails, its end is reported as its own.
    void resume();

private:
    // Audio thread: PortAudio's callbacks, passed on to the setup's.
    static int process(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                       PaStreamCallbackFlags flags, void* self);
    static void finished(void* self);
    PaError openDevice();

    PortAudioStreamSetup m_setup;
    PaStream* m_stream = nullptr;
    bool m_running = false;
    bool m_ranBeforeSuspend = false;
    std::atomic<bool> m_quiet{false}; // an end not to report: the worker's own doing
};
