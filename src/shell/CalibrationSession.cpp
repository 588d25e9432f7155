// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CalibrationSession.h"

// Sets the session's own factor aside while an input brings its own, and gives it back afterwards;
// a second such input in a row must not overwrite the one set aside.
double CalibrationSession::EnterOwnFactor(double current, double inputFactor)
{
    if (!m_onInputFactor) {
        m_ownFactor = current;
        m_onInputFactor = true;
    }
    return inputFactor;
}

double CalibrationSession::LeaveOwnFactor(double current)
{
    m_sessionFactorUsed = true;
    if (!m_onInputFactor)
        return current;
    m_onInputFactor = false;
    return m_ownFactor;
}

std::optional<double> CalibrationSession::FactorToWrite(double current) const
{
    if (!m_sessionFactorUsed)
        return std::nullopt;
    return m_onInputFactor ? m_ownFactor : current;
}
