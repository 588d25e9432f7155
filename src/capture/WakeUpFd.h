// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A wake-up from one thread to another through an eventfd: the one way the
// capture layer's threads tell each other that something is waiting.

/// An eventfd that one thread signals and another waits on, polls or
/// watches. Signalling never blocks, locks or allocates, so the audio thread
/// may do it.
class WakeUpFd {
public:
    /// Makes the eventfd; valid() says whether that worked.
    WakeUpFd();
    ~WakeUpFd();
    WakeUpFd(const WakeUpFd&) = delete;
    WakeUpFd& operator=(const WakeUpFd&) = delete;

    bool valid() const { return m_fd >= 0; }
    /// The descriptor to poll or watch: readable once signalled.
    int fd() const { return m_fd; }

    /// Wakes whoever waits. Any thread; runs on the audio thread too: it
    /// never blocks, locks or allocates.
    void signal() const noexcept;
    /// Takes back every signal given so far. Any thread; never blocks.
    void clear() const noexcept;
    /// Waits at most \a timeoutMs (-1: for ever) for a signal and takes it
    /// back; true when one came.
    bool wait(int timeoutMs) const;

private:
    int m_fd;
};
