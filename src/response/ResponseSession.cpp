// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseSession.h"

// Joins a measurement to a sound device: the device plays the measurement's player and reports
// back to this object, which passes buffers, failures and polled time on. After each of these
// endIfOver() checks whether the measurement has ended, and if so stops the device and calls
// m_onEnd.
ResponseSession::ResponseSession(ResponseDevice& device, std::function<double()> clock)
    : m_device(device), m_clock(std::move(clock))
{
}

ResponseSession::~ResponseSession()
{
    if (m_deviceRunning)
        m_device.stop();
}

std::string ResponseSession::start(const ResponseSettings& settings)
{
    // The device must let go of the old player before the measurement replaces it.
    if (m_deviceRunning) {
        m_device.stop();
        m_deviceRunning = false;
    }
    m_measurement.stop();
    if (std::string problem = m_measurement.start(settings, m_clock()); !problem.empty())
        return problem;
    if (std::string refused = m_device.start(m_measurement.player(), *this); !refused.empty()) {
        m_measurement.fail(refused);
        return refused;
    }
    m_deviceRunning = true;
    return {};
}

void ResponseSession::stop()
{
    m_measurement.stop();
    endIfOver();
}

void ResponseSession::poll()
{
    m_measurement.checkTime(m_clock());
    endIfOver();
}

void ResponseSession::inputBuffer(const std::int16_t* interleavedStereo, std::size_t frames)
{
    m_measurement.feed(interleavedStereo, frames, m_clock());
    endIfOver();
}

void ResponseSession::deviceFailed(const std::string& why)
{
    m_measurement.fail(why);
    endIfOver();
}

void ResponseSession::endIfOver()
{
    if (!m_deviceRunning || m_measurement.measuring())
        return;
    m_device.stop();
    m_deviceRunning = false;
    // Called last, with the flag already cleared, so a start() from the callback finds the device
    // stopped.
    if (m_onEnd)
        m_onEnd();
}
