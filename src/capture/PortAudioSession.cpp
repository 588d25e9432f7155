// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioSession.h"

#include "capture/PortAudioStream.h"

#include <alsa/error.h>
#include <jack/jack.h>

#include <algorithm>
#include <cstdio>

namespace {

void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// JACK's messages, from any thread: dropped while PortAudio starts or ends,
// written as JACK itself would otherwise.
void jackMessage(const char* text)
{
    if (!PortAudioSession::instance().quiet())
        std::fprintf(stderr, "%s\n", text);
}

} // namespace

/// Drops what the sound libraries say while PortAudio starts or ends: ALSA
/// and JACK write every device they fail to probe, pages of it on a machine
/// without sound. Only their own handlers change; the process's standard
/// error is never touched.
class PortAudioSession::QuietLibraries {
public:
    explicit QuietLibraries(PortAudioSession& session) : m_session(session)
    {
        if (!m_session.m_jackHandled) {
            jack_set_error_function(&jackMessage);
            jack_set_info_function(&jackMessage);
            m_session.m_jackHandled = true;
        }
        m_session.m_quiet = true;
        snd_lib_error_set_handler(&dropAlsaMessage);
    }
    ~QuietLibraries()
    {
        snd_lib_error_set_handler(nullptr);
        m_session.m_quiet = false;
    }
    QuietLibraries(const QuietLibraries&) = delete;
    QuietLibraries& operator=(const QuietLibraries&) = delete;

private:
    PortAudioSession& m_session;
};

namespace {

bool hasChannels(const PaDeviceInfo* info, bool input)
{
    return info && (input ? info->maxInputChannels : info->maxOutputChannels) > 0;
}

} // namespace

PortAudioSession& PortAudioSession::instance()
{
    // Never destroyed: the worker thread may use it until the process ends.
    static PortAudioSession* session = new PortAudioSession;
    return *session;
}

PaError PortAudioSession::initialise()
{
    if (m_initialised)
        return paNoError;
    QuietLibraries quiet(*this);
    const PaError error = Pa_Initialize();
    m_initialised = error == paNoError;
    return error;
}

PaError PortAudioSession::rescan()
{
    const std::vector<PortAudioStream*> open = m_open;
    for (PortAudioStream* stream : open)
        stream->suspend();
    if (m_initialised) {
        QuietLibraries quiet(*this);
        Pa_Terminate();
        m_initialised = false;
    }
    const PaError error = initialise();
    for (PortAudioStream* stream : open)
        stream->resume();
    // A stream whose device went has reported its end; it is closed.
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [](const PortAudioStream* s) { return !s->isOpen(); }),
                 m_open.end());
    terminateIfUnused();
    return error;
}

void PortAudioSession::release()
{
    terminateIfUnused();
}

void PortAudioSession::removeUser()
{
    --m_users;
    terminateIfUnused();
}

void PortAudioSession::opened(PortAudioStream* stream)
{
    if (std::find(m_open.begin(), m_open.end(), stream) == m_open.end())
        m_open.push_back(stream);
}

void PortAudioSession::closed(PortAudioStream* stream)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), stream), m_open.end());
    terminateIfUnused();
}

void PortAudioSession::terminateIfUnused()
{
    if (!m_initialised || m_users > 0 || !m_open.empty())
        return;
    QuietLibraries quiet(*this);
    Pa_Terminate();
    m_initialised = false;
}

PaDeviceIndex PortAudioSession::find(const std::string& name, bool input)
{
    if (name.empty())
        return input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (hasChannels(info, input) && info->name && name == info->name)
            return i;
    }
    return paNoDevice;
}

PaDeviceIndex PortAudioSession::nth(int nth, bool input)
{
    int seen = 0;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        if (hasChannels(Pa_GetDeviceInfo(i), input) && seen++ == nth)
            return i;
    }
    return paNoDevice;
}

std::vector<PortAudioDevice> PortAudioSession::devices(bool input)
{
    std::vector<PortAudioDevice> devices;
    const PaDeviceIndex defaultDevice = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!hasChannels(info, input))
            continue;
        const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
        devices.push_back({i, info->name ? info->name : "", host && host->name ? host->name : "",
                           input ? info->maxInputChannels : info->maxOutputChannels, i == defaultDevice});
    }
    return devices;
}
