// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Generator window: the signal generator's two outputs and its device.

#include "generator/GeneratorSettings.h"

#include <QWidget>

#include <array>

class DeviceComboBox;
class GeneratorOutput;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSlider;

/// A tool window with the master switch "Output on", the output device, and
/// for each of the Left and Right outputs its switch, waveform, frequency
/// (typed to 0.01 Hz, or on a logarithmic slider) and level in dBFS; the
/// Right output's phase relative to the Left. Every change goes to the
/// generator at once; a value out of range is brought into range and the
/// window says what was allowed. Under the controls, what went wrong with
/// the output (it is tried again every second) and the underruns.
/// Non-modal.
class GeneratorWindow : public QWidget {
    Q_OBJECT
public:
    GeneratorWindow(GeneratorOutput& output, QWidget* parent);

    /// The controls of one output (0 Left, 1 Right).
    struct OutputControls {
        QCheckBox* on = nullptr;
        QComboBox* waveform = nullptr;
        QLineEdit* frequency = nullptr;
        QSlider* slider = nullptr;
        QDoubleSpinBox* level = nullptr;
    };

    QCheckBox* OutputOnBox = nullptr;
    DeviceComboBox* OutputDeviceBox = nullptr;
    std::array<OutputControls, 2> Outputs;
    QDoubleSpinBox* PhaseBox = nullptr;
    /// What had to change in a value typed in; empty when nothing did.
    QLabel* ProblemLabel = nullptr;
    /// What went wrong with the output, and the underruns.
    QLabel* StatusLabel = nullptr;

    /// Shows the settings the generator plays and the output's state.
    void ShowSettings();

private:
    /// Reads the controls, hands them to the generator, shows what plays.
    void Apply();
    /// The frequency typed into an output's box: NaN when it is no number.
    static double TypedFrequency(const QLineEdit* box);
    void ShowOutput(int index, const OutputSettings& settings);
    void FillDevices();
    void ShowStatus();

    GeneratorOutput& m_output;
};
