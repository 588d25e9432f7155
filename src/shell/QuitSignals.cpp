// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/QuitSignals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

int quitFd = -1;
std::atomic<int> quitRequests{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

constexpr int QuitSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Signal context: only async-signal-safe calls, and errno as it was.
extern "C" void onQuitSignal(int number)
{
    const int savedErrno = errno;
    if (quitRequests.fetch_add(1) > 0) {
        // The close asked for by the first signal hangs: end now, as the
        // signal would without a handler.
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(quitFd, &one, sizeof one);
    errno = savedErrno;
}

} // namespace

bool InstallQuitSignals(std::string& error)
{
    if (quitFd < 0)
        quitFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (quitFd < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : QuitSignalNumbers) {
        if (sigaction(number, &action, nullptr) != 0) {
            error = std::string("sigaction(") + strsignal(number) + "): " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void CloseOnQuitSignals(QWidget* window)
{
    if (quitFd < 0)
        return;
    auto* notifier = new QSocketNotifier(quitFd, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(quitFd, &count, sizeof count);
        window->close();
    });
}
