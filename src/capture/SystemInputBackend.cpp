// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/SystemInputBackend.h"

#include "capture/PortAudioWaveIn.h"
#include "capture/PulseAudioWaveIn.h"

SystemInputBackend::SystemInputBackend() = default;

SystemInputBackend::~SystemInputBackend() = default;

std::unique_ptr<WaveInBackend> MakeSoundInputBackend()
{
    return std::make_unique<SystemInputBackend>();
}

WaveInBackend& SystemInputBackend::choose()
{
    if (m_current && m_current == m_pulseAudio.get())
        return *m_current;
    // A server that took the connection but does not answer is a server:
    // its backend says so, and the timed calls keep the waits short.
    if (PulseAudioBackend::probe() != PulseAudioBackend::Server::Absent) {
        if (!m_pulseAudio)
            m_pulseAudio = std::make_unique<PulseAudioBackend>();
        m_current = m_pulseAudio.get();
    } else {
        if (!m_portAudio)
            m_portAudio = std::make_unique<PortAudioBackend>();
        m_current = m_portAudio.get();
    }
    return *m_current;
}

bool SystemInputBackend::usesServer()
{
    return &choose() == m_pulseAudio.get();
}

UINT SystemInputBackend::deviceCount()
{
    return choose().deviceCount();
}

WaveInStream* SystemInputBackend::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                                       DWORD_PTR instance, MMRESULT& error)
{
    return choose().open(deviceId, format, callbackWindow, instance, error);
}

std::string SystemInputBackend::errorText(MMRESULT code) const
{
    std::string text = m_pulseAudio ? m_pulseAudio->errorText(code) : std::string();
    if (text.empty() && m_portAudio)
        text = m_portAudio->errorText(code);
    return text;
}

std::vector<InputDevice> SystemInputBackend::inputDevices(std::string* error)
{
    return choose().inputDevices(error);
}

void SystemInputBackend::chooseInputDevice(const std::string& id)
{
    // The id names a device of the backend that listed it.
    const WaveInBackend* listed = m_current;
    WaveInBackend& current = choose();
    current.chooseInputDevice(listed == &current ? id : std::string());
}

std::string SystemInputBackend::chosenInputDevice() const
{
    return m_current ? m_current->chosenInputDevice() : std::string();
}
