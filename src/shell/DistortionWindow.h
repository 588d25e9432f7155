// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Distortion window: THD, THD+N, SINAD, SNR, ENOB and the harmonics of
// the channels shown.

#include "analysis/DistortionReport.h"
#include "analysis/DistortionTexts.h"
#include "analysis/LevelScale.h"
#include "analysis/NoiseWeighting.h"

#include <QWidget>

#include <array>
#include <vector>

class DistortionCycle;
class QComboBox;
class QLabel;

/// A tool window with two columns per channel shown (the fundamental's
/// frequency and level, THD and THD+N in per cent and dB, SINAD, SNR, ENOB,
/// and each harmonic's frequency and level), rewritten after every buffer
/// cycle from the distortion analysis; while the picture is frozen it shows
/// the frozen buffers. Level in dBV or dBFS, noise weighting none or A.
/// Ctrl+C copies the figures as text, Ctrl+E saves them as CSV. Non-modal.
class DistortionWindow : public QWidget {
    Q_OBJECT
public:
    DistortionWindow(DistortionCycle& analysis, QWidget* parent);

    /// Rewrites every value from the analysis, the levels at the
    /// calibration factor \a calFactor; shows the columns of the channels
    /// the analysis shows.
    void Update(double calFactor);

    /// Puts the figures of the channels shown on the clipboard as text.
    void CopyFigures();
    /// Asks for a file name and saves the figures there as CSV.
    void SaveFiguresAs();

    /// The value labels, [channel][DistortionRow]; the rows SINAD, SNR and
    /// ENOB have one value, the others stand in pairs on a line.
    std::array<std::array<QLabel*, DistortionRows>, 2> Values{};
    std::array<QLabel*, 2> Headers{};
    QComboBox* ScaleBox = nullptr;     ///< dBV, dBFS
    QComboBox* WeightingBox = nullptr; ///< none, A

private:
    LevelScale Scale() const;
    /// The columns of the channels shown, as they read now.
    std::vector<DistortionColumn> Columns() const;
    NoiseWeighting Weighting() const;

    DistortionCycle& m_analysis;
    std::array<DistortionTexts, 2> m_texts;
    double m_calFactor = 1.0;
    QString m_folder;
};
