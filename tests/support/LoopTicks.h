// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A measure of time for tests that also run under valgrind and the
// sanitizers, which a slow build or a loaded machine cannot shorten.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

/// Counts the ticks of a 20 ms timer in the thread's event loop, from its
/// construction on. A precise timer never fires early, and a late one fires
/// once rather than once for each tick it missed: n ticks always span at
/// least n × 20 ms, however slow the machine. A wait limited in ticks is
/// therefore never shorter than the same limit in milliseconds, and a count
/// of ticks during an operation can only come out smaller on a slow machine.
class LoopTicks {
public:
    static constexpr int IntervalMs = 20;

    LoopTicks()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_count; });
        m_timer.start(IntervalMs);
    }

    /// Ticks so far.
    int count() const { return m_count; }

    /// Runs the event loop until \a done() or \a limit more ticks; returns done().
    template <typename Done>
    bool runUntil(Done done, int limit)
    {
        const int end = m_count + limit;
        // Each pass waits for an event, at the latest the next tick.
        while (!done() && m_count < end)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    }

private:
    QTimer m_timer;
    int m_count = 0;
};
