// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Measurements window: frequency, period, RMS, mean and peak to peak of
// the channels shown.

#include <QWidget>

#include <array>

class AnalysisCycle;
class QLabel;

/// A small tool window with one column per channel (and one for CH1-CH2 in
/// that view) and a row per quantity, rewritten after every buffer cycle;
/// while the picture is frozen it shows the frozen buffers. Non-modal.
class MeasurementsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int Signals = 3; ///< CH1, CH2, CH1-CH2
    static constexpr int Rows = 6;    ///< frequency, period, RMS AC, RMS total, mean, pp

    MeasurementsWindow(const AnalysisCycle& analysis, QWidget* parent);

    /// Rewrites every value from the analysis; the CH1-CH2 column shows in
    /// that view (\a differenceView) only.
    void Update(bool differenceView);

    /// The value labels, [signal][row].
    std::array<std::array<QLabel*, Rows>, Signals> Values{};
    std::array<QLabel*, Signals> Headers{};

private:
    const AnalysisCycle& m_analysis;
};
