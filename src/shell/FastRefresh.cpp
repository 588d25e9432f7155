// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/FastRefresh.h"

#include "cycle/CycleGlobals.h"
#include "shell/MainUnit.h"

#include <QAction>

FastRefresh::FastRefresh(TMainForm& form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("FastRefresh"));
    m_action = new QAction(QStringLiteral("Fast &refresh"), this);
    m_action->setObjectName(QStringLiteral("FastRefreshAction"));
    m_action->setCheckable(true);
    connect(m_action, &QAction::toggled, this, &FastRefresh::SetOn);
}

void FastRefresh::SetOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_action->setChecked(on);
    RedrawRequest = true;
    // Before the input is first opened nothing needs reopening.
    if (m_form.WaveIn())
        m_form.RestartCapture();
}

std::int32_t FastRefresh::RecorderBytes(std::int32_t bufferBytes) const
{
    // Stereo 16-bit frames: 4 bytes each.
    return m_on ? PieceFrames * 4 : bufferBytes;
}

std::span<const std::int16_t> FastRefresh::Received(std::span<const std::int16_t> samples)
{
    if (!m_on)
        return samples;
    if (samples.empty())
        return {};
    m_cycle.Append(samples);
    // As accurate as on a 100 ms buffer: over as many frames, all of them input.
    return m_cycle.Received() >= WindowFrames ? m_cycle.Window() : std::span<const std::int16_t>();
}

CycleResult FastRefresh::Cycle(PanelState& panel, std::span<const std::int16_t> samples, double calFactor,
                               RasterCanvas& screen)
{
    if (!m_on)
        return RunBufferCycle(panel, samples, calFactor, screen);
    return m_cycle.Run(panel, !samples.empty(), calFactor, screen);
}
