// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Spectrum window: both channels' magnitude spectra, their peaks, and
// the choice of scale, axis and averaging.

#include "analysis/FrequencyAxis.h"
#include "analysis/LevelScale.h"
#include "analysis/OctaveBands.h"
#include "analysis/SpectrumAnalyzer.h"
#include "analysis/SpectrumColumns.h"
#include "common/Rgb.h"

#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

class AnalysisCycle;
class LevelAxis;
class QComboBox;
class QLabel;

/// Draws the spectra of CH1 and CH2 in their analysis colours on the
/// screen's background and graticule colours, with QPainter at the window's
/// own pixel ratio: crisp on a screen of any scale. With bands chosen, each
/// band's level shows as a bar per channel (CH1 left, CH2 right) over the
/// band's width, and the bands' names label the frequency axis.
class SpectrumPlot : public QWidget {
    Q_OBJECT
public:
    SpectrumPlot(const AnalysisCycle& analysis, QWidget* parent);

    void SetScale(LevelScale scale) { m_scale = scale; }
    void SetAxis(FrequencyAxis::Scale axis) { m_axis = axis; }
    /// Shows bands of 1/\a fraction octave (1, 3 or 6), or the spectra (0).
    void SetBands(int fraction);
    /// The bands shown, or nullptr for the spectra.
    const OctaveBands* Bands() const { return m_bands ? &*m_bands : nullptr; }
    LevelScale Scale() const { return m_scale; }
    FrequencyAxis::Scale Axis() const { return m_axis; }
    /// The plotting area inside the widget, left of it the level labels and
    /// under it the frequency labels.
    QRect PlotArea() const;

    QSize sizeHint() const override { return {640, 360}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const AnalysisCycle& m_analysis;
    LevelScale m_scale = LevelScale::Dbv;
    FrequencyAxis::Scale m_axis = FrequencyAxis::Logarithmic;
    // What the grid's picture was drawn for.
    struct GridLook
    {
        QSize size;
        qreal pixelRatio = 0;
        FrequencyAxis::Scale axis = FrequencyAxis::Logarithmic;
        Rgb back = 0;
        Rgb grid = 0;
        QRgb window = 0;
        QRgb text = 0;
        QString font;
        int bands = 0;
        bool operator==(const GridLook&) const = default;
    };
    void DrawGrid(QPainter& painter, const FrequencyAxis& frequencies, const LevelAxis& levels) const;
    void DrawBandLabels(QPainter& painter, const FrequencyAxis& frequencies) const;
    void DrawBands(QPainter& painter, const FrequencyAxis& frequencies, const LevelAxis& levels);

    GridLook m_gridLook;
    QPixmap m_grid;
    SpectrumColumns m_columns;
    QPolygonF m_trace; // one channel's line, its storage kept from one painting to the next
    std::vector<double> m_strongest; // one channel's strongest power per column, kept for each painting
    std::optional<OctaveBands> m_bands;
    std::vector<double> m_bandPowers; // one channel's band powers, kept for each painting
};

/// The resizable Spectrum window. Ctrl+E saves the spectrum as CSV
/// (frequency_Hz,CH1_dB,CH2_dB), or with bands chosen the band levels
/// (band_centre_Hz,CH1_dB,CH2_dB); Ctrl+S the plot as a PNG picture.
class SpectrumWindow : public QWidget {
    Q_OBJECT
public:
    SpectrumWindow(AnalysisCycle& analysis, QWidget* parent);

    /// Shows the analysis as it is now.
    void Update();

    /// The CSV table Ctrl+E saves: the spectrum, or the bands shown.
    std::string Table() const;
    /// Asks for a file name and saves the spectrum there as CSV.
    void SaveSpectrumAs();
    /// Asks for a file name and saves the plot there as a PNG picture.
    void SavePictureAs();

    SpectrumPlot* Plot = nullptr;
    QComboBox* ScaleBox = nullptr;     ///< dBV, dBFS
    QComboBox* AxisBox = nullptr;      ///< logarithmic, linear
    QComboBox* AveragingBox = nullptr; ///< off, 4, 16
    QComboBox* BandsBox = nullptr;     ///< off, 1/1, 1/3, 1/6 octave
    std::array<QLabel*, 2> PeakLabels{};

private:
    AnalysisCycle& m_analysis;
    QString m_folder;
};
