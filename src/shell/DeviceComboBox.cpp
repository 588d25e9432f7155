// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/DeviceComboBox.h"

// Refills the list before the base class opens it, so the popup shows the fresh items.
void DeviceComboBox::showPopup()
{
    if (m_refill)
        m_refill();
    QComboBox::showPopup();
}
