// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/SystemInputBackend.h"

#include "capture/PortAudioWaveIn.h"
#include "capture/PulseAudioWaveIn.h"

// Passes sound input requests on to the backend that m_choice picks. Counting, listing, opening
// and choosing a device go through choose(), which may change the backend. errorText() and
// chosenInputDevice() are const and look at what m_choice already holds.
SystemInputBackend::SystemInputBackend() = default;

SystemInputBackend::~SystemInputBackend() = default;

std::unique_ptr<WaveInBackend> MakeSoundInputBackend()
{
    return std::make_unique<SystemInputBackend>();
}

UINT SystemInputBackend::deviceCount()
{
    return m_choice.choose().deviceCount();
}

WaveInStream* SystemInputBackend::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                                       DWORD_PTR instance, MMRESULT& error)
{
    return m_choice.choose().open(deviceId, format, callbackWindow, instance, error);
}

std::string SystemInputBackend::errorText(MMRESULT code) const
{
    // Either backend may be absent, hence the null checks. PulseAudio is asked first, and
    // PortAudio when that gave no text; the result can be empty.
    std::string text = m_choice.pulseAudio() ? m_choice.pulseAudio()->errorText(code) : std::string();
    if (text.empty() && m_choice.portAudio())
        text = m_choice.portAudio()->errorText(code);
    return text;
}

std::vector<InputDevice> SystemInputBackend::inputDevices(std::string* error)
{
    return m_choice.choose().inputDevices(error);
}

void SystemInputBackend::chooseInputDevice(const std::string& id)
{
    // The id names a device of the backend that listed it.
    const WaveInBackend* listed = m_choice.current();
    // choose() may switch backends, so the one in use was noted before it; the id is passed on if
    // both are the same object.
    WaveInBackend& current = m_choice.choose();
    current.chooseInputDevice(listed == &current ? id : std::string());
}

std::string SystemInputBackend::chosenInputDevice() const
{
    return m_choice.current() ? m_choice.current()->chosenInputDevice() : std::string();
}

bool SystemInputBackend::usesServer()
{
    return m_choice.usesServer();
}
