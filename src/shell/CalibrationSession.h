// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which calibration factor a session works at, and what it keeps, as its
// input changes between the sound input, a sound file, a recording made by
// Ostrel and the built-in signal.

#include <optional>

/// The sound input and sound files work at the session's own factor, read
/// from the calibration file and changed by calibrating. An input with a
/// factor of its own works at that: the built-in signal at 1, a recording
/// made by Ostrel at the factor in its comment; a calibration made on it is
/// not kept. The file is rewritten at the close with the session's own
/// factor, unless the session never left inputs with factors of their own:
/// then it is left as it was.
class CalibrationSession {
public:
    /// The session starts with \a fileFactor, the factor read from the
    /// calibration file, on an input at the session's factor or
    /// (\a ownFactor) on one with a factor of its own.
    CalibrationSession(double fileFactor, bool ownFactor)
        : m_ownFactor(fileFactor), m_onInputFactor(ownFactor), m_sessionFactorUsed(!ownFactor)
    {
    }

    /// The input becomes one with the factor \a inputFactor of its own
    /// (\a current: the factor in use until now). Returns the factor to
    /// work at: \a inputFactor.
    double EnterOwnFactor(double current, double inputFactor);
    /// The input becomes one at the session's factor (\a current: the
    /// factor in use until now). Returns the factor to work at: the
    /// session's own, as it was before inputs with factors of their own.
    double LeaveOwnFactor(double current);

    /// Whether the input in use has a factor of its own.
    bool OnInputFactor() const { return m_onInputFactor; }
    /// The factor to write at the close, given \a current, the factor in use
    /// then; none when the file is to be left alone.
    std::optional<double> FactorToWrite(double current) const;

private:
    double m_ownFactor;
    bool m_onInputFactor;
    bool m_sessionFactorUsed; // an input at the session's factor was in use at some time
};
