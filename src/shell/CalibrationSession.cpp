// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CalibrationSession.h"

double CalibrationSession::EnterDemo(double current)
{
    if (!m_inDemo) {
        m_ownFactor = current;
        m_inDemo = true;
    }
    return 1.0;
}

double CalibrationSession::LeaveDemo(double current)
{
    m_recorded = true;
    if (!m_inDemo)
        return current;
    m_inDemo = false;
    return m_ownFactor;
}

std::optional<double> CalibrationSession::FactorToWrite(double current) const
{
    if (!m_recorded)
        return std::nullopt;
    return m_inDemo ? m_ownFactor : current;
}
