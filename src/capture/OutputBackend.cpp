// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/OutputBackend.h"

#include "capture/SteadyClock.h"

// Drives a stream from the window's thread. start() lets the audio side reach the source before
// the backend's flow begins, and stop() cuts that access before ending the flow. Wake-ups and the
// timer both lead to check(), which compares the gate and feed with what was last seen and stops a
// failed or silent stream.
OutputStream::OutputStream()
    : m_gate(std::make_shared<Gate>()), m_wakeUp([this] { check(); }), m_feed(m_wakeUp)
{
    m_watchdog.setInterval(500);
    QObject::connect(&m_watchdog, &QTimer::timeout, &m_watchdog, [this] { check(); });
}

OutputStream::~OutputStream()
{
    m_gate->detach();
}

std::string OutputStream::start(SoundSource& source)
{
    if (m_playing)
        return {};
    m_failure.clear();
    m_heard = false;
    m_gate->clearFailure();
    m_feed.setSource(&source);
    // Taken before the flow starts, so activity left from an earlier run is older and does not
    // count as heard.
    m_startedNs = SteadyNowNs();
    m_gate->attach(&m_feed);
    if (std::string why = startStream(); !why.empty()) {
        m_gate->detach();
        m_feed.setSource(nullptr);
        return why;
    }
    m_playing = true;
    // The feed's count continues across starts; this baseline keeps earlier underruns from being
    // reported.
    m_underrunsSeen = m_feed.underruns();
    m_watchdog.start();
    return {};
}

void OutputStream::stop()
{
    m_watchdog.stop();
    // From here on the audio side renders silence, whether or not the sound
    // system answers in time.
    m_gate->detach();
    m_feed.setSource(nullptr);
    if (m_playing) {
        m_playing = false;
        stopStream();
    }
}

void OutputStream::fail(const std::string& why)
{
    m_failure = "The sound output stopped: " + why;
    stop();
}

void OutputStream::check()
{
    if (!m_playing)
        return;
    bool changed = false;
    const std::int64_t lastActivity = m_gate->lastActivity();
    if (!m_heard && lastActivity >= m_startedNs) {
        m_heard = true;
        changed = true;
    }
    if (const std::uint64_t underruns = m_feed.underruns(); underruns != m_underrunsSeen) {
        m_underrunsSeen = underruns;
        changed = true;
    }
    // Started at 10 s with activity last at 4 s, silence is measured from 10 s, not 4.
    const std::int64_t since = std::max(lastActivity, m_startedNs);
    if (const StreamFailure failure = m_gate->failure(); failure != StreamFailure::None) {
        fail(failureText(failure, m_gate->failureDetail()));
        changed = true;
    } else if (SteadyNowNs() - since > std::chrono::nanoseconds(SilenceLimit).count()) {
        fail("the sound system has not asked for sound for two seconds.");
        changed = true;
    }
    if (changed && m_onChange)
        m_onChange();
}
