// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/InputNotice.h"

#include <QStringList>

// Three texts and two states are kept apart because different events end them: a live buffer
// clears the failures and the retry line, while warnings and a refusal last until the next
// DeviceOpened. Text joins whatever is left.
const QString InputNotice::OverrunText = QStringLiteral("Input overrun: samples were lost");
const QString InputNotice::RetryingText = QStringLiteral("The sound input is tried again every second.");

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

void InputNotice::AddWarning(const QString& text)
{
    m_warnings += (m_warnings.isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

void InputNotice::LiveBuffer(std::uint64_t lostSoFar, std::int32_t frames)
{
    m_lines.clear();
    m_retrying = false;
    // Ten buffers of 4410 frames after a loss bring the count to 44100, and the overrun line goes.
    // A count lower than the last one is no loss; it only becomes the new base.
    if (lostSoFar > m_lostSeen)
        m_framesSinceLoss = 0;
    else if (m_framesSinceLoss < OverrunFrames)
        m_framesSinceLoss += frames;
    m_lostSeen = lostSoFar;
}

QString InputNotice::Text() const
{
    QStringList lines;
    for (const QString& part : {m_lines, m_warnings, m_refusal})
        if (!part.isEmpty())
            lines << part;
    if (m_retrying)
        lines << RetryingText;
    if (m_framesSinceLoss < OverrunFrames)
        lines << OverrunText;
    return lines.join(QLatin1Char('\n'));
}
