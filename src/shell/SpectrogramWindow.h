// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Spectrogram window: the time-frequency picture of CH1 or CH2, the
// pointer's readout and the choice of channel, axis, span and dB range.

#include "analysis/Spectrogram.h"

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QSpinBox;
class SpectrogramPlot;

/// The resizable Spectrogram window. It keeps its own Spectrogram, fed with
/// the buffers the screen shows while the window is open; opening it starts
/// the picture afresh. Ctrl+S saves the picture with its axes and colour
/// scale as PNG.
class SpectrogramWindow : public QWidget {
    Q_OBJECT
public:
    explicit SpectrogramWindow(QWidget* parent);

    /// Takes \a frames interleaved stereo frames (of any number) and draws
    /// the columns they complete.
    void Feed(const std::int16_t* interleaved, int frames);

    /// The next frames do not follow those fed before (Freeze released,
    /// another input): the frames not yet in a column are forgotten, so that
    /// no column spans the join; the picture stays.
    void Restart();

    /// Forgets everything: an empty picture.
    void Clear();

    /// Asks for a file name and saves the picture there as PNG.
    void SavePictureAs();

    const Spectrogram& Analysis() const { return m_spectrogram; }

    SpectrogramPlot* Plot = nullptr;
    QComboBox* ChannelBox = nullptr; ///< CH1, CH2
    QComboBox* AxisBox = nullptr;    ///< logarithmic, linear
    QComboBox* SpanBox = nullptr;    ///< 10 s, 30 s
    QSpinBox* FloorBox = nullptr;    ///< the colour scale's bottom, dBFS
    QSpinBox* CeilingBox = nullptr;  ///< its top, dBFS
    QLabel* PointerLabel = nullptr;  ///< frequency, time and level under the pointer

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RangeChanged();

    Spectrogram m_spectrogram;
    QString m_folder;
};
