// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/StereoPhase.h"

#include "generator/GeneratorSettings.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double Turn = 18446744073709551616.0; // 2^64

} // namespace

std::uint64_t StereoPhase::increment(double frequencyHz) noexcept
{
    // Below half the frame rate the increment fits in 63 bits.
    return static_cast<std::uint64_t>(std::llround(frequencyHz / GeneratorFrameRate * Turn));
}

std::uint64_t StereoPhase::turnOf(double degrees) noexcept
{
    const double turns = degrees / 360.0 - std::floor(degrees / 360.0); // [0, 1]; a whole turn wraps to 0
    return static_cast<std::uint64_t>(std::ldexp(turns, 63)) << 1;
}

void StereoPhase::restart(std::uint64_t offset) noexcept
{
    m_left = 0;
    m_right = 0;
    m_offset = m_offsetTarget = offset;
    m_glideLeft = 0;
}

void StereoPhase::setIncrements(std::uint64_t left, std::uint64_t right) noexcept
{
    const bool followed = m_leftStep == m_rightStep;
    const bool follows = left == right;
    if (followed && !follows) {
        m_right = m_left; // the Right phase goes on from where it was
    } else if (!followed && follows) {
        // Keep the Right phase where it is and glide to the wanted offset.
        m_offset += m_right - m_left;
        startGlide();
    }
    m_leftStep = left;
    m_rightStep = right;
}

void StereoPhase::setOffset(std::uint64_t offset) noexcept
{
    if (offset == m_offsetTarget)
        return;
    m_offsetTarget = offset;
    startGlide();
}

void StereoPhase::startGlide() noexcept
{
    // The difference as a signed number is the shorter way round.
    const auto distance = static_cast<std::int64_t>(m_offsetTarget - m_offset);
    m_glideStep = distance / GeneratorRampFrames;
    m_glideLeft = distance == 0 ? 0 : GeneratorRampFrames;
}

void StereoPhase::advance(std::uint64_t* left, std::uint64_t* right, int frames) noexcept
{
    const bool follows = m_leftStep == m_rightStep;
    for (int i = 0; i < frames; ++i) {
        left[i] = m_left;
        right[i] = (follows ? m_left : m_right) + m_offset;
        m_left += m_leftStep;
        m_right += m_rightStep;
        if (m_glideLeft > 0)
            m_offset = --m_glideLeft == 0 ? m_offsetTarget : m_offset + static_cast<std::uint64_t>(m_glideStep);
    }
}

double StereoPhase::glideHz() const noexcept
{
    return m_glideLeft > 0 ? std::abs(static_cast<double>(m_glideStep)) / Turn * GeneratorFrameRate : 0.0;
}
