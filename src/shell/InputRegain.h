// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the window tries a failed sound input again.

/// The rules for regaining a sound input, as plain data: the window tells it
/// what happened and does what it answers. A sound input that fails, at the
/// start or while it records, is tried again a second later, and again a
/// second after each attempt that fails, until a live buffer comes, another
/// input is chosen or the window closes. A sound file or the built-in signal
/// is not tried again: it would fail the same way. Nothing is tried before
/// the capture has begun.
class InputRegain {
public:
    /// What the window is to do.
    struct Answer {
        bool queueRetry = false;  ///< start the one-second wait for the next attempt
        bool cancelRetry = false; ///< stop that wait
        bool retryNow = false;    ///< open the input again now
        bool retrying = false;    ///< the notice says that the input is tried again

        bool operator==(const Answer&) const = default;
    };

    /// The window began its capture (its first opening of the input).
    Answer CaptureBegun();
    /// The input failed; \a soundInput: it is a sound input device, not a
    /// sound file or the built-in signal.
    Answer Failed(bool soundInput);
    /// A live buffer arrived.
    Answer LiveBuffer();
    /// The one-second wait ended.
    Answer RetryDue();
    /// Another input was chosen (and is being opened).
    Answer InputChanged();
    /// The window closes.
    Answer Closing();

    /// Whether the input is being tried again.
    bool Retrying() const { return m_state == State::Waiting || m_state == State::Trying; }

private:
    enum class State {
        Idle,    ///< before the capture began, or after the close
        Running, ///< the input is open or being opened, no retry queued
        Waiting, ///< the input failed; the next attempt is queued
        Trying,  ///< an attempt is being made; no retry queued
    };
    Answer Now(bool queueRetry = false, bool cancelRetry = false, bool retryNow = false) const
    {
        return {queueRetry, cancelRetry, retryNow, Retrying()};
    }

    State m_state = State::Idle;
};
