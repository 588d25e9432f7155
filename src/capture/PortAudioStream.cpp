// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioStream.h"

#include "capture/PortAudioSession.h"

#include <algorithm>

// Turns a stream setup into a live PortAudio stream and keeps it tied to one device across
// rescans. open() settles the device's name, and openDevice() looks that name up, creates the
// stream and registers it with the session. suspend() drops the PortAudio stream but keeps the
// setup, from which resume() builds a new one. m_quiet is set by the worker and read in
// finished(), so that an end the worker caused is not passed to the setup's ended callback.
PortAudioStream::~PortAudioStream()
{
    close();
}

PaError PortAudioStream::openDevice()
{
    const PaDeviceIndex device = PortAudioSession::find(m_setup.device, m_setup.input);
    if (device == paNoDevice)
        return paDeviceUnavailable;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = m_setup.channels;
    parameters.sampleFormat = paInt16;
    // The scope works in 100 ms buffers: asking the device for large periods
    // keeps the audio threads from waking a hundred times a second for
    // nothing, which costs more than the whole buffer cycle.
    const double suggested = info ? (m_setup.input ? info->defaultHighInputLatency : info->defaultHighOutputLatency) : 0.0;
    // The larger latency wins: a device suggesting 0.035 s under a minimum of 0.2 is asked for
    // 0.2. Without device info the minimum alone counts.
    parameters.suggestedLatency = std::max(suggested, m_setup.minLatency);
    PaStream* opened = nullptr;
    if (const PaError e = Pa_OpenStream(&opened, m_setup.input ? &parameters : nullptr,
                                        m_setup.input ? nullptr : &parameters, m_setup.rate, m_setup.framesPerBuffer,
                                        paClipOff, &PortAudioStream::process, this);
        e != paNoError)
        return e;
    // PortAudio accepts this callback only while the stream is stopped. m_stream is set after it
    // succeeds, so a failure leaves the object closed.
    if (const PaError e = Pa_SetStreamFinishedCallback(opened, &PortAudioStream::finished); e != paNoError) {
        Pa_CloseStream(opened);
        return e;
    }
    m_stream = opened;
    m_running = false;
    m_quiet = false;
    PortAudioSession::instance().opened(this);
    return paNoError;
}

PaError PortAudioStream::open()
{
    if (m_stream)
        return paNoError;
    if (const PaError e = PortAudioSession::instance().initialise(); e != paNoError)
        return e;
    if (m_setup.device.empty() && m_setup.nth >= 0) {
        const PaDeviceIndex device = PortAudioSession::nth(m_setup.nth, m_setup.input);
        if (device == paNoDevice)
            return paInvalidDevice;
        // Indices can shift in a rescan, so the position is turned into a name once; later
        // openings go by that name.
        m_setup.device = Pa_GetDeviceInfo(device)->name;
    }
    PaError error = openDevice();
    if (error == paDeviceUnavailable) {
        // A device plugged in (or back) since the last scan is found only
        // by a new one.
        PortAudioSession::instance().rescan();
        // The rescan's own result is not looked at: this second attempt decides what open()
        // returns.
        error = openDevice();
    }
    return error;
}

PaError PortAudioStream::start()
{
    if (!m_stream)
        return paBadStreamPtr;
    // An end from now on is the stream's own again.
    m_quiet = false;
    const PaError error = Pa_StartStream(m_stream);
    m_running = error == paNoError;
    return error;
}

PaError PortAudioStream::abort()
{
    if (!m_stream)
        return paBadStreamPtr;
    if (!m_running)
        return paNoError;
    // Set before the abort, because finished() can run before Pa_AbortStream returns.
    m_quiet = true;
    m_running = false;
    return Pa_AbortStream(m_stream);
}

PaError PortAudioStream::close()
{
    if (!m_stream)
        return paNoError;
    abort();
    const PaError error = Pa_CloseStream(m_stream);
    m_stream = nullptr;
    PortAudioSession::instance().closed(this);
    return error;
}

void PortAudioStream::suspend()
{
    // Must come before abort(), which clears m_running.
    m_ranBeforeSuspend = m_running;
    if (!m_stream)
        return;
    abort();
    Pa_CloseStream(m_stream);
    m_stream = nullptr;
}

void PortAudioStream::resume()
{
    bool back = openDevice() == paNoError;
    if (back && m_ranBeforeSuspend && start() != paNoError) {
        close();
        back = false;
    }
    // Here the ended callback runs on the calling thread, not through finished(), so m_quiet has
    // no say.
    if (!back && m_setup.ended)
        m_setup.ended(m_setup.context.get());
}

int PortAudioStream::process(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                             PaStreamCallbackFlags flags, void* self)
{
    const PortAudioStreamSetup& setup = static_cast<PortAudioStream*>(self)->m_setup;
    return setup.process(input, output, frames, time, flags, setup.context.get());
}

void PortAudioStream::finished(void* self)
{
    auto* stream = static_cast<PortAudioStream*>(self);
    if (!stream->m_quiet.load() && stream->m_setup.ended)
        stream->m_setup.ended(stream->m_setup.context.get());
}
