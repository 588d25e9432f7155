// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrogram's picture with its axes and colour scale.

#include "analysis/FrequencyAxis.h"
#include "analysis/SpectrogramPoint.h"
#include "analysis/SpectrogramRows.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <vector>

class Spectrogram;

/// Draws a Spectrogram: frequency up (labels on the left), time across with
/// the newest column at the right edge (labels under it), the level in
/// viridis colours, and the colour scale with its dB labels on the right.
///
/// The columns live in an image of one pixel column each, used as a ring:
/// a new column is drawn into its slot and nothing else is recomputed;
/// painting copies the ring in two pieces, scaled to the picture's width,
/// at the screen's pixel ratio. The whole image is drawn afresh only when
/// the axis, the time span, the dB range or the size change.
class SpectrogramPlot : public QWidget {
    Q_OBJECT
public:
    SpectrogramPlot(const Spectrogram& spectrogram, QWidget* parent);

    void SetAxis(FrequencyAxis::Scale axis);
    /// Seconds shown: 10 or 30.
    void SetSpan(int seconds);
    /// The levels of the colour scale's ends, in dBFS.
    void SetRange(double floorDb, double ceilingDb);
    FrequencyAxis::Scale Axis() const { return m_axis; }
    int Span() const { return m_span; }
    double FloorDb() const { return m_floorDb; }
    double CeilingDb() const { return m_ceilingDb; }

    /// Draws the columns made since the last call (or the last redraw).
    void AddColumns();
    /// Draws every column afresh (after the spectrogram was cleared).
    void Redraw();

    /// The picture inside the widget.
    QRect PictureArea() const;
    /// What the picture shows at \a position (in widget coordinates).
    SpectrogramPoint PointAt(QPoint position) const;

    QSize sizeHint() const override { return {720, 420}; }

signals:
    /// The pointer moved over the widget, or the picture moved under it; the
    /// point lies outside when the pointer left the picture.
    void PointerMoved(const SpectrogramPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void EnsureImage();
    void DrawColumn(int slot, int age);
    void DrawFrame(QPainter& painter) const;
    void ReportPointer();

    const Spectrogram& m_spectrogram;
    FrequencyAxis::Scale m_axis = FrequencyAxis::Logarithmic;
    int m_span = 10;
    double m_floorDb = -120.0;
    double m_ceilingDb = 0.0;

    SpectrogramRows m_rows;
    QImage m_image;           // one pixel column per spectrogram column, a ring
    long long m_drawn = 0;    // columns made when the image was last brought up to date
    bool m_stale = true;      // the image must be drawn afresh
    std::vector<float> m_levels; // one column's levels per row

    // The labels, ticks and colour scale, drawn once per look into a picture.
    struct FrameLook
    {
        QSize size;
        qreal pixelRatio = 0;
        FrequencyAxis::Scale axis = FrequencyAxis::Logarithmic;
        int span = 0;
        double floorDb = 0;
        double ceilingDb = 0;
        QString font;
        bool operator==(const FrameLook&) const = default;
    };
    FrameLook m_frameLook;
    QPixmap m_frame;

    QPoint m_pointer{-1, -1}; // where the pointer is, (-1, -1) when away
};
