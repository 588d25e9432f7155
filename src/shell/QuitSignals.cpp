// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/QuitSignals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <pthread.h>
#include <semaphore.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

int quitFd = -1;
// What the handlers share with the GUI thread and the watchdog: lock-free
// atomics only.
std::atomic<int> quitRequests{0};
std::atomic<int> firstSignal{0};        // the number of the first quit signal
std::atomic<int> endingSignal{0};       // the signal that ends an overrunning close
std::atomic<std::int64_t> deadlineNs{0}; // when the close has overrun; 0 before any signal
std::atomic<bool> endAtFirst{false};    // no window: end at the first signal
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free
                  && std::atomic<bool>::is_always_lock_free,
              "used in a signal handler");
sem_t watchdogWake;

constexpr int QuitSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::int64_t CloseLimitNs = std::int64_t{QuitCloseLimitMs} * 1'000'000;

// Async-signal-safe.
std::int64_t nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Ends the process as signal \a number would without a handler. In a
// handler the signal stays blocked until it returns, and then acts.
// Async-signal-safe.
void endBy(int number)
{
    std::signal(number, SIG_DFL);
    ::kill(::getpid(), number);
}

// Signal context: only async-signal-safe calls, and errno as it was.
extern "C" void onQuitSignal(int number)
{
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, number);
    if (endAtFirst.load()) {
        endBy(number);
    } else if (quitRequests.fetch_add(1) == 0) {
        // The close may take its time from now; CloseOnQuitSignals starts
        // the count again when the close itself begins.
        deadlineNs.store(nowNs() + CloseLimitNs);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(quitFd, &one, sizeof one);
    } else {
        const std::int64_t deadline = deadlineNs.load();
        if (deadline != 0 && nowNs() >= deadline) {
            endBy(number);
        } else {
            int noneYet = 0;
            if (endingSignal.compare_exchange_strong(noneYet, number))
                ::sem_post(&watchdogWake);
        }
    }
    errno = savedErrno;
}

// The watchdog's thread: waits for a second signal, then for the close's
// limit, and ends the process if it is still there.
void watchTheClose()
{
    while (::sem_wait(&watchdogWake) != 0) {
    }
    for (;;) {
        const std::int64_t deadline = deadlineNs.load();
        const std::int64_t now = nowNs();
        if (deadline != 0 && now >= deadline)
            break;
        const std::int64_t wait = deadline != 0 ? deadline - now : 10'000'000;
        timespec pause{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
        ::nanosleep(&pause, nullptr);
    }
    endBy(endingSignal.load());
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
    static const bool watchdogStarted = [] {
        ::sem_init(&watchdogWake, 0, 0);
        // The watchdog takes no signals: they go to threads that handle them.
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        std::thread(watchTheClose).detach();
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return true;
    }();
    (void)watchdogStarted;
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    // One handler at a time on a thread: a second kind of signal waits.
    sigemptyset(&action.sa_mask);
    for (const int number : QuitSignalNumbers)
        sigaddset(&action.sa_mask, number);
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
        // The close has its full time from when it begins, however long the
        // start-up kept the signal waiting.
        deadlineNs.store(nowNs() + CloseLimitNs);
        window->close();
    });
}

void EndAtFirstQuitSignal()
{
    endAtFirst.store(true);
    if (const int kept = firstSignal.load(); kept != 0)
        endBy(kept);
}
