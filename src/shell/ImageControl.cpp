#include "shell/ImageControl.h"

#include "display/RasterCanvas.h"

#include <QMouseEvent>
#include <QPainter>

TImageControl::TImageControl(RasterCanvas& canvas, bool transparent, QWidget* parent)
    : QWidget(parent), m_canvas(canvas)
{
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

void TImageControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect area = event->rect();
    painter.drawImage(area, m_canvas.image(), area);
}

void TImageControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), at.x(), at.y());
}

void TImageControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    emit MouseMove(at.x(), at.y());
}
