// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wake-up of the window's thread from the audio thread (or any other).

#include "capture/WakeUpFd.h"

#include <functional>
#include <memory>

class QSocketNotifier;

/// Runs a function on the thread that made it (the window's, with its event
/// loop) soon after any thread called wake(): an eventfd watched by a socket
/// notifier. Many wakes before the function runs give one run.
class GuiWakeUp {
public:
    /// \a onWake runs on this thread after each wake-up.
    explicit GuiWakeUp(std::function<void()> onWake);
    ~GuiWakeUp();
    GuiWakeUp(const GuiWakeUp&) = delete;
    GuiWakeUp& operator=(const GuiWakeUp&) = delete;

    /// False when no eventfd could be made: then nothing wakes.
    bool valid() const { return m_fd.valid(); }
    /// Any thread; runs on the audio thread too: it never blocks, locks or
    /// allocates.
    void wake() const noexcept { m_fd.signal(); }

private:
    WakeUpFd m_fd;
    std::function<void()> m_onWake;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
