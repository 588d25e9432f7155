// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/SystemOutputBackend.h"

#include "capture/PortAudioOutput.h"
#include "capture/PulseAudioOutput.h"

// Passes listing and opening of sound outputs on to the backend that m_choice picks at that
// moment, and remembers which one made the last listing, so that open() can tell whether an id
// still fits.
SystemOutputBackend::SystemOutputBackend() = default;

SystemOutputBackend::~SystemOutputBackend() = default;

std::unique_ptr<OutputBackend> MakeSoundOutput()
{
    return std::make_unique<SystemOutputBackend>();
}

std::vector<OutputDevice> SystemOutputBackend::outputDevices(std::string* error)
{
    OutputBackend& current = m_choice.choose();
    m_listed = &current;
    return current.outputDevices(error);
}

std::unique_ptr<OutputStream> SystemOutputBackend::open(const std::string& id, std::string& error,
                                                        std::chrono::milliseconds latency)
{
    OutputBackend& current = m_choice.choose();
    // Before a first listing there is nothing to compare with, and the id is passed on as it is.
    const bool sameBackend = !m_listed || m_listed == &current;
    return current.open(sameBackend ? id : std::string(), error, latency);
}

bool SystemOutputBackend::usesServer()
{
    return m_choice.usesServer();
}
