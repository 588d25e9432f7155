// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which sound system the input and the output go through: a PulseAudio
// server when one is there, else PortAudio.

#include "capture/PulseAudioWaveIn.h"

#include <memory>

/// Chooses between a PulseAudio backend \a Pulse and a PortAudio backend
/// \a Port, both a \a Base: PulseAudio when a server answers (or is there but
/// stuck: then that backend says so), else PortAudio. Once PulseAudio is
/// chosen it stays; while it is PortAudio, each choose() asks again (waiting
/// at most PulseAudioBackend::ProbeLimit), so that a server that starts later
/// is picked up. A backend is made the first time it is chosen and lives as
/// long as the choice, so a stream goes on through the one that opened it.
template <typename Base, typename Pulse, typename Port>
class BackendChoice
{
public:
    /// The backend to use now.
    Base& choose()
    {
        if (m_current && m_current == m_pulseAudio.get())
            return *m_current;
        if (PulseAudioBackend::probe() != PulseAudioBackend::Server::Absent) {
            if (!m_pulseAudio)
                m_pulseAudio = std::make_unique<Pulse>();
            m_current = m_pulseAudio.get();
        } else {
            if (!m_portAudio)
                m_portAudio = std::make_unique<Port>();
            m_current = m_portAudio.get();
        }
        return *m_current;
    }

    /// Whether it goes through a PulseAudio server, as chosen last (the
    /// choice is made first if it never was).
    bool usesServer() { return &choose() == m_pulseAudio.get(); }

    /// The backend chosen last; nullptr before the first choice.
    Base* current() const { return m_current; }
    /// Each backend, once made; nullptr before.
    const Pulse* pulseAudio() const { return m_pulseAudio.get(); }
    const Port* portAudio() const { return m_portAudio.get(); }

private:
    std::unique_ptr<Pulse> m_pulseAudio;
    std::unique_ptr<Port> m_portAudio;
    Base* m_current = nullptr;
};
