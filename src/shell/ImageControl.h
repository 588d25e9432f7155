// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A widget that shows a raster canvas. Painting only copies the canvas's
// picture; all drawing goes to the canvas.

#include <QWidget>

class RasterCanvas;

/// Shows \a canvas at the widget's top-left. A canvas with a transparent
/// colour lets the widgets beneath show through its transparent pixels.
/// Reports mouse presses and moves in the canvas's own coordinates.
class TImageControl : public QWidget {
    Q_OBJECT
public:
    TImageControl(RasterCanvas& canvas, bool transparent, QWidget* parent = nullptr);
    RasterCanvas& canvas() { return m_canvas; }
    /// Limits painting to \a area of a transparent canvas: everything outside
    /// it is known to be transparent, so it need not be blended (an empty
    /// rectangle: nothing to paint).
    void SetPaintArea(const QRect& area) { m_paintArea = area; }

signals:
    void MouseDown(Qt::MouseButton button, int x, int y);
    void MouseMove(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    RasterCanvas& m_canvas;
    bool m_transparent;
    QRect m_paintArea;
};
