// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PacedStream.h"

#include <algorithm>

namespace {

constexpr std::size_t ScratchFrames = 4410;
// After a stall (a debugger, a suspended machine) the input skips ahead
// rather than catching up on more than this: a real device drops it too.
constexpr std::uint64_t MaxLagFrames = 44100;

std::uint64_t framesIn(std::int64_t nanoseconds, std::uint64_t rate)
{
    const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(0, nanoseconds));
    // Split so that a long run cannot overflow.
    return ns / 1'000'000'000u * rate + ns % 1'000'000'000u * rate / 1'000'000'000u;
}

} // namespace

PacedStream::PacedStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance)
    : WaveInStream(callbackWindow, format, instance), m_scratch(ScratchFrames * format.nChannels)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(TickMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
}

PacedStream::~PacedStream() = default;

bool PacedStream::AcceptsFormat(const WAVEFORMATEX& format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 2 && format.nSamplesPerSec == 44100
        && format.wBitsPerSample == 16 && format.nBlockAlign == 4;
}

MMRESULT PacedStream::startInput()
{
    m_fed = 0;
    m_clock.start();
    m_timer.start();
    return MMSYSERR_NOERROR;
}

MMRESULT PacedStream::stopInput()
{
    m_timer.stop();
    return MMSYSERR_NOERROR;
}

void PacedStream::tick()
{
    const std::uint64_t due = framesIn(m_clock.nsecsElapsed(), format().nSamplesPerSec);
    if (due > m_fed + MaxLagFrames)
        m_fed = due - MaxLagFrames;
    while (m_fed < due) {
        const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(due - m_fed, ScratchFrames));
        render(m_scratch.data(), frames);
        record(reinterpret_cast<const char*>(m_scratch.data()), frames * format().nBlockAlign);
        m_fed += frames;
    }
    postFullBuffers();
}
