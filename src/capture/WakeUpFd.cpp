// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/WakeUpFd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

// Carries a wake-up in the eventfd's counter: signal() adds one, and clear() or a successful
// wait() takes the whole count back, so three signals before a wait wake it once.
WakeUpFd::WakeUpFd() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeUpFd::~WakeUpFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WakeUpFd::signal() const noexcept
{
    if (m_fd < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter (2^64 - 2 signals unread) still wakes: nothing is lost.
    [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
}

void WakeUpFd::clear() const noexcept
{
    if (m_fd < 0)
        return;
    std::uint64_t count = 0;
    // The first read returns the whole count and zeroes it; the next fails instead of blocking,
    // which ends the loop.
    while (::read(m_fd, &count, sizeof count) > 0) {
    }
}

bool WakeUpFd::wait(int timeoutMs) const
{
    if (m_fd < 0)
        return false;
    pollfd descriptor{m_fd, POLLIN, 0};
    if (::poll(&descriptor, 1, timeoutMs) <= 0)
        return false;
    clear();
    return true;
}
