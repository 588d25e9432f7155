// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/InputRegain.h"

// The window reports events and gets back what to do; no timer or device is touched here. Now
// reads the retrying flag from m_state, so a method changes the state first and builds its answer
// last. Waiting is the one state with a queued attempt: a failure then queues no second one, and
// leaving it cancels the wait.
InputRegain::Answer InputRegain::CaptureBegun()
{
    if (m_state == State::Idle)
        m_state = State::Running;
    return Now();
}

InputRegain::Answer InputRegain::Failed(bool soundInput)
{
    if (m_state == State::Idle || !soundInput)
        return Now();
    // Waiting: the attempt is queued already.
    const bool queue = m_state != State::Waiting;
    m_state = State::Waiting;
    return Now(queue);
}

InputRegain::Answer InputRegain::LiveBuffer()
{
    if (!Retrying())
        return Now();
    // Read before the state changes: an attempt under way (Trying) has no wait left to cancel.
    const bool queued = m_state == State::Waiting;
    m_state = State::Running;
    return Now(false, queued);
}

InputRegain::Answer InputRegain::RetryDue()
{
    if (m_state != State::Waiting)
        return Now();
    // Called early, it stops the wait that would have called it.
    m_state = State::Trying;
    return Now(false, true, true);
}

InputRegain::Answer InputRegain::InputChanged()
{
    const bool queued = m_state == State::Waiting;
    // Before the capture begins the state stays Idle, so a failure then queues nothing.
    if (m_state != State::Idle)
        m_state = State::Running;
    return Now(false, queued);
}

InputRegain::Answer InputRegain::Closing()
{
    const bool queued = m_state == State::Waiting;
    m_state = State::Idle;
    return Now(false, queued);
}
