// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CheckBox.h"

#include <QMouseEvent>

// Emits MouseUp for whichever button was released, once the base class has handled it.
void TCheckBox::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    QCheckBox::mouseReleaseEvent(event);
    emit MouseUp(button);
}
