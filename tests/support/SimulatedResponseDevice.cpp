// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SimulatedResponseDevice.h"

#include "common/SoundSource.h"

#include <algorithm>
#include <cmath>

// Simulates playback and recording as one loop on the caller's thread. start() clears the filters
// and fills the delay queues, then each pump() renders from the source, filters into the queues
// and hands the listener what comes out at their front. The source and listener are borrowed from
// start() until stop().
SimulatedResponseDevice::SimulatedResponseDevice(Path path, unsigned seed) : m_path(std::move(path)), m_random(seed)
{
}

std::string SimulatedResponseDevice::start(SoundSource& source, ResponseDeviceListener& listener)
{
    if (!m_refusal.empty())
        return m_refusal;
    ++m_starts;
    m_source = &source;
    m_listener = &listener;
    m_delivered = 0;
    m_playedSinceStart = 0;
    m_path.deviceUnderTest.reset();
    m_path.card.reset();
    // Copied after the reset, so both channels begin with the same silent filter state.
    m_ch2Card = m_path.card;
    // The queue's length is the delay, since pump() pushes and pops equally: delays of 100 and 20
    // frames make CH1 lag by 120.
    m_ch1.assign(m_path.delayFrames + m_path.ch1ExtraFrames, 0.0);
    m_ch2.assign(m_path.delayFrames, 0.0);
    return {};
}

void SimulatedResponseDevice::stop()
{
    if (!m_source)
        return;
    ++m_stops;
    m_source = nullptr;
    m_listener = nullptr;
}

bool SimulatedResponseDevice::pump(std::size_t frames)
{
    if (!m_source)
        return false;
    m_played.assign(2 * frames, 0);
    if (!m_outputStalled)
        m_source->render(m_played.data(), frames);
    // The inner min keeps the unsigned subtraction from wrapping. With 6000 frames to lose, pumps
    // of 4410 lose 4410, then 1590, then none.
    const std::size_t lost = std::min(frames, m_path.framesLostAtStart - std::min(m_path.framesLostAtStart, m_playedSinceStart));
    std::fill_n(m_played.begin(), 2 * lost, std::int16_t{0});
    m_playedSinceStart += frames;
    for (std::size_t n = 0; n < frames; ++n) {
        m_ch1.push_back(m_path.card.step(m_path.deviceUnderTest.step(m_played[2 * n])));
        m_ch2.push_back(m_ch2Card.step(m_played[2 * n + 1]));
    }
    // The distribution needs a positive deviation; the 1.0 is never drawn from when noise is off.
    std::normal_distribution<double> noise(0.0, m_path.noiseRms > 0.0 ? m_path.noiseRms : 1.0);
    const auto record = [&](double value, bool connected) {
        const double noisy = (connected ? value : 0.0) + (m_path.noiseRms > 0.0 ? noise(m_random) : 0.0);
        return static_cast<std::int16_t>(std::clamp(std::lround(noisy), -32768L, 32767L));
    };
    m_recorded.resize(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        m_recorded[2 * n] = record(m_ch1.front(), m_path.ch1Connected);
        m_recorded[2 * n + 1] = record(m_ch2.front(), m_path.ch2Connected);
        m_ch1.pop_front();
        m_ch2.pop_front();
    }
    m_delivered += frames;
    m_listener->inputBuffer(m_recorded.data(), frames);
    return true;
}

void SimulatedResponseDevice::fail(const std::string& why)
{
    if (m_listener)
        m_listener->deviceFailed(why);
}
