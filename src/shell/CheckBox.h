// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A check box that also reports a mouse button released over it, after its
// own toggling has happened.

#include <QCheckBox>

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

signals:
    void MouseUp(Qt::MouseButton button);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
