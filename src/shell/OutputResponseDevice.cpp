// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/OutputResponseDevice.h"

#include "capture/OutputBackend.h"

OutputResponseDevice::OutputResponseDevice(OpenOutput open) : m_open(std::move(open)) {}

OutputResponseDevice::~OutputResponseDevice()
{
    stop();
}

void OutputResponseDevice::setOutputClaim(ClaimOutput claim, ReleaseOutput release)
{
    m_claim = std::move(claim);
    m_release = std::move(release);
}

std::string OutputResponseDevice::start(SoundSource& source, ResponseDeviceListener& listener)
{
    stop();
    if (!m_notifying)
        m_retired.reset();
    if (m_claim) {
        if (std::string refused = m_claim(); !refused.empty())
            return refused;
    }
    m_claimed = true;
    m_source = &source;
    m_listener = &listener;
    m_phase = Phase::WaitingForInput;
    m_lostBefore.reset();
    return {};
}

void OutputResponseDevice::stop()
{
    m_listener = nullptr;
    m_source = nullptr;
    // Once stop() returns the source is not rendered. The stream itself is
    // kept a while: it may be the one calling this device right now.
    if (m_stream) {
        m_stream->stop();
        m_retired = std::move(m_stream);
    }
    if (m_claimed) {
        m_claimed = false;
        if (m_release)
            m_release();
    }
}

void OutputResponseDevice::liveBuffer(std::span<const std::int16_t> interleavedStereo, std::uint64_t lostInput)
{
    if (!m_listener)
        return;
    switch (m_phase) {
    case Phase::WaitingForInput:
        // The sweep starts once two buffers in a row came without a loss
        // between them: the input keeps up again after whatever held the
        // window up before (such as making the analysis's plans).
        if (m_lostBefore == lostInput) {
            if (std::string refused = play(); !refused.empty()) {
                fail(refused);
                return;
            }
            m_phase = Phase::Started;
        }
        m_lostBefore = lostInput;
        break;
    case Phase::Started:
        // The losses of the opening and starting are counted in this
        // buffer's number; the sweep takes the output's latency to come back.
        m_lostBefore = lostInput;
        m_phase = Phase::Playing;
        break;
    case Phase::Playing:
        if (lostInput != *m_lostBefore) {
            fail("the input lost samples (the program fell behind), which cut the sweep.");
            return;
        }
        break;
    }
    m_listener->inputBuffer(interleavedStereo.data(), interleavedStereo.size() / 2);
}

std::string OutputResponseDevice::play()
{
    std::string error;
    m_stream = m_open ? m_open(error) : nullptr;
    if (!m_stream)
        return error.empty() ? "There is no sound output to play the sweep on." : error;
    m_stream->setOnChange([this] { outputChanged(); });
    m_underrunsAtStart = m_stream->underruns();
    return m_stream->start(*m_source);
}

void OutputResponseDevice::inputInterrupted(const std::string& why)
{
    interrupt(why);
}

void OutputResponseDevice::interrupt(const std::string& why)
{
    if (m_listener)
        fail(why);
}

void OutputResponseDevice::outputChanged()
{
    if (!m_listener || !m_stream)
        return;
    m_notifying = true;
    if (!m_stream->failure().empty())
        fail(m_stream->failure());
    else if (m_stream->underruns() != m_underrunsAtStart)
        fail("the sound output ran dry while it played the sweep, which cut it.");
    m_notifying = false;
}

void OutputResponseDevice::fail(const std::string& why)
{
    // The listener may stop this device, and with it the stream.
    ResponseDeviceListener* listener = m_listener;
    listener->deviceFailed(why);
}
