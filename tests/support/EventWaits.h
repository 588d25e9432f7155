// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting in a test's event loop without keeping a core busy.
//
// processEvents() with a time limit returns as soon as nothing is pending
// and ignores WaitForMoreEvents, so a loop of it spins: a core taken from the
// sound server, the program under test and the tests beside it, for as long
// as the test waits.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

/// Turns of the thread's event loop that wait for events. While it lives, a
/// timer of its own wakes the loop every WakeMs, so that each turn ends soon
/// enough to look again at what the test waits for, when that is no event
/// (a count another thread keeps).
class EventWaits {
public:
    static constexpr int WakeMs = 10;

    EventWaits() { m_wake.start(WakeMs); }

    /// Handles the events pending, or waits for the next (at the latest the
    /// next wake) and handles it.
    void turn() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

private:
    QTimer m_wake;
};

/// Runs the event loop until \a done or \a ms have passed; returns done().
template <typename Done>
bool RunUntil(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    EventWaits waits;
    while (!done() && clock.elapsed() < ms)
        waits.turn();
    return done();
}
