// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/QuitSignals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

int quitFd = -1;

// Signal context: only an async-signal-safe write.
extern "C" void onQuitSignal(int)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(quitFd, &one, sizeof one);
}

} // namespace

void CloseOnQuitSignals(QWidget* window)
{
    if (quitFd < 0)
        quitFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (quitFd < 0)
        return;
    auto* notifier = new QSocketNotifier(quitFd, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(quitFd, &count, sizeof count);
        window->close();
    });
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
