// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which calibration factor a session works at, and what it keeps, as its
// input changes between the sound input, a sound file and the built-in
// signal.

#include <optional>

/// The sound input and sound files work at the session's own factor, read
/// from the calibration file and changed by calibrating; the built-in signal
/// works at the factor 1, and a calibration made on it is not kept. The file
/// is rewritten at the close with the session's own factor, unless the
/// session never left the built-in signal: then it is left as it was.
class CalibrationSession {
public:
    /// The session starts with \a fileFactor, the factor read from the
    /// calibration file, on a recorded input or (\a demo) on the built-in
    /// signal.
    CalibrationSession(double fileFactor, bool demo) : m_ownFactor(fileFactor), m_inDemo(demo), m_recorded(!demo) {}

    /// The input becomes the built-in signal (\a current: the factor in use
    /// until now). Returns the factor to work at: 1.
    double EnterDemo(double current);
    /// The input becomes a recorded one (\a current: the factor in use until
    /// now). Returns the factor to work at: the session's own, as it was
    /// before the built-in signal.
    double LeaveDemo(double current);

    bool InDemo() const { return m_inDemo; }
    /// The factor to write at the close, given \a current, the factor in use
    /// then; none when the file is to be left alone.
    std::optional<double> FactorToWrite(double current) const;

private:
    double m_ownFactor;
    bool m_inDemo;
    bool m_recorded; // a recorded input was in use at some time
};
