// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frequency-response plot: gain above, phase below, over a logarithmic
// frequency axis.

#include "common/Rgb.h"
#include "response/ResponseCurve.h"

#include <QString>
#include <QWidget>

#include <vector>

/// Draws curves of gain (dB) in the upper pane and phase (degrees) in the
/// lower one over a shared logarithmic frequency axis, with a grid at 1, 2
/// and 5 times each decade and at round levels, labelled, and a legend of
/// the curves. Drawn with QPainter at the window's pixel ratio and sized
/// from the font, so it stays readable on a scaled screen. A message, when
/// set, takes the place of the curves.
class ResponsePlot : public QWidget {
    Q_OBJECT
public:
    /// One curve: its points, colour, line style and the legend's name.
    struct Trace {
        std::vector<ResponsePoint> points;
        Rgb color = 0;
        Qt::PenStyle style = Qt::SolidLine;
        QString name;
        bool newest = false; ///< drawn thicker, over the others
    };

    explicit ResponsePlot(QWidget* parent);

    /// The curves to draw, newest last, over \a lowHz to \a highHz.
    void SetTraces(std::vector<Trace> traces, double lowHz, double highHz);
    /// A message shown in place of the curves; empty: the curves again.
    void SetMessage(const QString& message);
    const QString& Message() const { return m_message; }
    const std::vector<Trace>& Traces() const { return m_traces; }

    /// The panes inside the widget: gain above, phase below.
    QRect GainArea() const;
    QRect PhaseArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int LeftMargin() const;

    std::vector<Trace> m_traces;
    double m_lowHz = 20.0;
    double m_highHz = 20000.0;
    QString m_message;
};
