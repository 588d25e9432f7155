// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/InputNotice.h"

const QString InputNotice::OverrunText = QStringLiteral("Input overrun: samples were lost");

void InputNotice::Opening()
{
    m_lines = QStringLiteral("Opening the sound input\u2026");
}

void InputNotice::AddFailure(const QString& text)
{
    if (m_lines.startsWith(QStringLiteral("Opening the sound input")))
        m_lines.clear();
    m_lines += (m_lines.isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

void InputNotice::LiveBuffer(std::uint64_t lostSoFar)
{
    m_lines.clear();
    if (lostSoFar > m_lostSeen)
        m_buffersSinceLoss = 0;
    else if (m_buffersSinceLoss < OverrunBuffers)
        ++m_buffersSinceLoss;
    m_lostSeen = lostSoFar;
}

QString InputNotice::Text() const
{
    if (m_buffersSinceLoss >= OverrunBuffers)
        return m_lines;
    return m_lines.isEmpty() ? OverrunText : m_lines + QStringLiteral("\n") + OverrunText;
}
