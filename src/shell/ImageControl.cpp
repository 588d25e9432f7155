// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ImageControl.h"

#include "display/RasterCanvas.h"

#include <QMouseEvent>
#include <QPainter>

// The canvas is kept by reference and must outlive the widget. Until SetPaintArea is called, the
// whole canvas may be painted.
TImageControl::TImageControl(RasterCanvas& canvas, bool transparent, QWidget* parent)
    : QWidget(parent), m_canvas(canvas), m_transparent(transparent), m_paintArea(0, 0, canvas.width(), canvas.height())
{
    // Promises Qt that every pixel is painted; a transparent canvas cannot, as the widgets beneath
    // must be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

void TImageControl::paintEvent(QPaintEvent* event)
{
    // An opaque canvas is copied; a transparent one is blended, and only
    // where it may hold something.
    const QRect area = m_transparent ? event->rect() & m_paintArea : event->rect();
    if (area.isEmpty())
        return;
    QPainter painter(this);
    painter.setCompositionMode(m_transparent ? QPainter::CompositionMode_SourceOver
                                             : QPainter::CompositionMode_Source);
    // The same rectangle serves as target and source, so widget and canvas coordinates agree
    // without scaling.
    painter.drawImage(area, m_canvas.image(), area);
}

void TImageControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), at.x(), at.y());
}

void TImageControl::mouseMoveEvent(QMouseEvent* event)
{
    // Qt reports moves without a pressed button only when mouse tracking is on.
    const QPoint at = event->position().toPoint();
    emit MouseMove(at.x(), at.y());
}
