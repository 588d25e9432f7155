// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/GuiWakeUp.h"

#include <QSocketNotifier>

// Turns a readable descriptor into a call of the stored function through Qt's event loop.
GuiWakeUp::GuiWakeUp(std::function<void()> onWake) : m_onWake(std::move(onWake))
{
    if (!m_fd.valid())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.fd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        // Cleared first, so a wake() during the callback brings another run.
        m_fd.clear();
        m_onWake();
    });
}

GuiWakeUp::~GuiWakeUp() = default;
