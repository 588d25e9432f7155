// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound output: the devices sound can be played on, and a stream that
// plays any SoundSource on one of them.

#include "capture/CallbackGate.h"
#include "capture/GuiWakeUp.h"
#include "capture/PlaybackFeed.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SoundSource;

/// What an output backend says of a call the sound system did not answer in time.
inline constexpr const char* OutputNotAnswering = "the sound system does not answer (is the sound server stopped?)";

/// A device sound can be played on.
struct OutputDevice {
    std::string id;     ///< the backend's own name for it
    std::string name;   ///< what the user reads
    std::string detail; ///< more about it, such as "ALSA, 2 channels"; may be empty
    bool isDefault = false;
};

/// One open output stream of 44100 Hz 16-bit stereo, held on the window's
/// thread (which must run Qt's event loop). While it plays, the sound
/// system's audio thread calls the source's render() for every piece it
/// needs; stopped, or failed, it calls nothing. A stream that fails on its
/// own (the sound server went away, the device ended, the sound system
/// stopped asking for sound for two seconds) says why and stops; the owner
/// hears of it, and of every underrun, through the change callback. Every
/// call to the sound system waits at most its backend's limit.
class OutputStream {
public:
    /// No request for sound for this long while playing is a failure.
    static constexpr std::chrono::milliseconds SilenceLimit{2000};

    /// Detaches the source and closes the stream, not waiting for the sound
    /// system.
    virtual ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    /// Plays \a source from now on, until stop(). Returns an empty text, or
    /// why the stream cannot play (then nothing is rendered). The source must
    /// outlive the playing.
    std::string start(SoundSource& source);
    /// Stops playing: once it returns the source is not rendered again.
    void stop();
    /// Between a start() that worked and stop() or a failure.
    bool playing() const { return m_playing; }
    /// Whether the sound system has asked for sound since the last start().
    bool heard() const { return m_heard; }
    /// Underruns (the output ran dry and went silent for a moment) since
    /// the stream was opened.
    std::uint64_t underruns() const { return m_feed.underruns(); }
    /// Why the stream stopped on its own, as a sentence; empty unless it did
    /// since the last start().
    const std::string& failure() const { return m_failure; }
    /// \a onChange runs on the window's thread after a failure, an underrun,
    /// and when the sound system first asks for sound after a start.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

protected:
    using Gate = CallbackGate<PlaybackFeed>;

    OutputStream();
    /// The gate the backend's audio side renders through.
    const std::shared_ptr<Gate>& gate() const { return m_gate; }
    /// False when no wake-up of the window's thread could be made.
    bool canWake() const { return m_wakeUp.valid(); }
    /// Starts the flow of sound (the gate is attached); empty, or why not.
    virtual std::string startStream() = 0;
    /// Stops the flow of sound (the gate is detached already).
    virtual void stopStream() = 0;
    /// What went wrong, as the end of "The sound output stopped: ...".
    virtual std::string failureText(StreamFailure failure, int detail) const = 0;

private:
    /// Window's thread, after a wake-up and every half second while playing:
    /// takes note of failures, silence, underruns and the first request.
    void check();
    void fail(const std::string& why);

    std::shared_ptr<Gate> m_gate;
    GuiWakeUp m_wakeUp;
    PlaybackFeed m_feed;
    QTimer m_watchdog;
    std::function<void()> m_onChange;
    std::string m_failure;
    std::int64_t m_startedNs = 0;
    std::uint64_t m_underrunsSeen = 0;
    bool m_playing = false;
    bool m_heard = false;
};

/// A kind of sound output: lists its devices and opens streams on them.
class OutputBackend {
public:
    /// How much sound a stream keeps queued unless asked otherwise: what is
    /// played follows a change within this time, and a late audio thread has
    /// this long before the output runs dry.
    static constexpr std::chrono::milliseconds DefaultLatency{200};

    virtual ~OutputBackend() = default;
    /// The devices, read afresh, the default marked; empty when they cannot
    /// be read, and then \a error (if given) says why.
    virtual std::vector<OutputDevice> outputDevices(std::string* error = nullptr) = 0;
    /// Opens a stream, stopped, on the device \a id (of outputDevices(); empty:
    /// the default device) that keeps \a latency of sound queued. nullptr
    /// when it cannot, and \a error says why.
    virtual std::unique_ptr<OutputStream> open(const std::string& id, std::string& error,
                                               std::chrono::milliseconds latency = DefaultLatency) = 0;
};

/// The system's sound output (a SystemOutputBackend): a PulseAudio server's
/// sinks when one is there, else PortAudio's output devices.
std::unique_ptr<OutputBackend> MakeSoundOutput();
