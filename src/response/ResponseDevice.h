// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound device a frequency-response measurement runs on: what the
// program's output and input streams give it.

#include <cstddef>
#include <cstdint>
#include <string>

class SoundSource;

/// Receives, on the window thread, what the device gives back while a
/// measurement runs.
class ResponseDeviceListener
{
public:
    virtual ~ResponseDeviceListener() = default;
    /// One buffer of the input as it arrived: \a frames interleaved stereo
    /// frames, CH1 first. It may call ResponseDevice::stop().
    virtual void inputBuffer(const std::int16_t* interleavedStereo, std::size_t frames) = 0;
    /// The output or the input failed (the sound server was lost, or a call
    /// to it stuck past its time limit), or lost frames while the source
    /// played (the output ran dry, the input overran: either cuts the sweep
    /// and spoils the measurement): \a why in a sentence. It may call
    /// ResponseDevice::stop().
    virtual void deviceFailed(const std::string& why) = 0;
};

/// Plays a source on the sound output and hands the input's buffers back
/// while it does. The shell implements it on its output stream and the
/// input streams; tests on a simulated path. The output should keep a
/// generous buffer (a few hundred milliseconds): the latency costs nothing
/// here, since the measurement finds and removes the delay, but a stream
/// that runs dry halfway through the sweep spoils it.
class ResponseDevice
{
public:
    virtual ~ResponseDevice() = default;
    /// Starts playing \a source on the output (its render() on the audio
    /// thread, silence after its end included, until stop()) and handing
    /// every input buffer that arrives from now on to \a listener. Returns
    /// an empty string, or why it cannot start (then nothing is called).
    virtual std::string start(SoundSource& source, ResponseDeviceListener& listener) = 0;
    /// Stops both: once it returns, the source is no longer rendered and the
    /// listener no longer called. Does nothing when not started.
    virtual void stop() = 0;
};
