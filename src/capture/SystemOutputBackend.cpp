// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/SystemOutputBackend.h"

#include "capture/PortAudioOutput.h"
#include "capture/PulseAudioOutput.h"
#include "capture/PulseAudioWaveIn.h"

SystemOutputBackend::SystemOutputBackend() = default;

SystemOutputBackend::~SystemOutputBackend() = default;

std::unique_ptr<OutputBackend> MakeSoundOutput()
{
    return std::make_unique<SystemOutputBackend>();
}

OutputBackend& SystemOutputBackend::choose()
{
    if (m_current && m_current == m_pulseAudio.get())
        return *m_current;
    // The input's probe: the same connection, the same answer.
    if (PulseAudioBackend::probe() != PulseAudioBackend::Server::Absent) {
        if (!m_pulseAudio)
            m_pulseAudio = std::make_unique<PulseAudioOutput>();
        m_current = m_pulseAudio.get();
    } else {
        if (!m_portAudio)
            m_portAudio = std::make_unique<PortAudioOutput>();
        m_current = m_portAudio.get();
    }
    return *m_current;
}

bool SystemOutputBackend::usesServer()
{
    return &choose() == m_pulseAudio.get();
}

std::vector<OutputDevice> SystemOutputBackend::outputDevices(std::string* error)
{
    OutputBackend& current = choose();
    m_listed = &current;
    return current.outputDevices(error);
}

std::unique_ptr<OutputStream> SystemOutputBackend::open(const std::string& id, std::string& error,
                                                        std::chrono::milliseconds latency)
{
    OutputBackend& current = choose();
    const bool sameBackend = !m_listed || m_listed == &current;
    return current.open(sameBackend ? id : std::string(), error, latency);
}
