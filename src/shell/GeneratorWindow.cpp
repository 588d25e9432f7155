// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/GeneratorWindow.h"

#include "common/NumberText.h"
#include "generator/FrequencyScale.h"
#include "shell/DeviceComboBox.h"
#include "shell/FormStyle.h"
#include "shell/GeneratorOutput.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Builds the Generator window and keeps its controls in step with the settings held by m_output. A
// user's change to a generator control runs Apply, which reads all of them together, hands them to
// SetSettings and, through ShowSettings, writes the settings now in force back into the controls.
// That writing must not raise the controls' change signals, or it would run Apply again. The
// device takes its own path: FillDevices rebuilds the list when the box asks for it, and a choice
// goes straight to UseDevice. The output's Changed signal refreshes the status text alone.
const char* const WaveformNames[] = {"Sine", "Square", "Triangle", "Sawtooth", "White noise", "Pink noise",
                                     "Same as Left"};
// The order matches the indexes of Outputs. The names also begin the object names, as in
// LeftLevelBox.
const char* const OutputNames[] = {"Left", "Right"};

} // namespace

GeneratorWindow::GeneratorWindow(GeneratorOutput& output, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_output(output)
{
    setObjectName(QStringLiteral("GeneratorWindow"));
    setWindowTitle(QStringLiteral("Generator"));
    // Set before the controls are made, since they take over the window's font and the frequency
    // boxes measure their width in it.
    setFont(FormFont());

    OutputOnBox = new QCheckBox(QStringLiteral("Output on"), this);
    OutputOnBox->setObjectName(QStringLiteral("OutputOnBox"));
    OutputDeviceBox = new DeviceComboBox(this);
    OutputDeviceBox->setObjectName(QStringLiteral("OutputDeviceBox"));
    OutputDeviceBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    OutputDeviceBox->addItem(QStringLiteral("Default output"), QString());
    // The devices have not been read yet, so a device chosen earlier is shown by its id until
    // FillDevices puts in its name.
    if (!m_output.Device().empty())
        OutputDeviceBox->addItem(QString::fromStdString(m_output.Device()), QString::fromStdString(m_output.Device()));
    // The last entry is the device just added, or "Default output" at index 0 when none was
    // chosen.
    OutputDeviceBox->setCurrentIndex(OutputDeviceBox->count() - 1);
    OutputDeviceBox->SetRefill([this] { FillDevices(); });
    auto* top = new QHBoxLayout;
    top->addWidget(OutputOnBox);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("Device :"), this));
    top->addWidget(OutputDeviceBox, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    for (int index = 0; index < 2; ++index) {
        const QString name = QString::fromLatin1(OutputNames[index]);
        auto* group = new QGroupBox(name, this);
        group->setObjectName(name + QStringLiteral("Group"));
        OutputControls& controls = Outputs[static_cast<std::size_t>(index)];
        controls.on = new QCheckBox(QStringLiteral("On"), group);
        controls.on->setObjectName(name + QStringLiteral("OnBox"));
        controls.waveform = new QComboBox(group);
        controls.waveform->setObjectName(name + QStringLiteral("WaveformBox"));
        // Left gets six waveforms; the seventh, "Same as Left", is offered on the Right only.
        // Apply casts the entry's index to Waveform, so WaveformNames must keep the order of that
        // enum.
        for (int w = 0; w < (index == 0 ? 6 : 7); ++w)
            controls.waveform->addItem(QString::fromLatin1(WaveformNames[w]));
        controls.frequency = new QLineEdit(group);
        controls.frequency->setObjectName(name + QStringLiteral("FrequencyEdit"));
        controls.frequency->setAlignment(Qt::AlignRight);
        controls.frequency->setMaximumWidth(controls.frequency->fontMetrics().horizontalAdvance(QStringLiteral("20000.000")) + 12);
        controls.slider = new QSlider(Qt::Horizontal, group);
        controls.slider->setObjectName(name + QStringLiteral("FrequencySlider"));
        controls.slider->setRange(0, FrequencySliderSteps);
        controls.slider->setPageStep(FrequencySliderSteps / 20);
        controls.slider->setMinimumWidth(160);
        controls.level = new QDoubleSpinBox(group);
        controls.level->setObjectName(name + QStringLiteral("LevelBox"));
        controls.level->setRange(MinLevelDbfs, MaxLevelDbfs);
        controls.level->setDecimals(1);
        controls.level->setSingleStep(1.0);
        controls.level->setSuffix(QStringLiteral(" dBFS"));
        // Without keyboard tracking the value is reported when typing is finished, not at each
        // key. Otherwise Apply would check and rewrite a half-typed number under the user's hands.
        controls.level->setKeyboardTracking(false);

        auto* grid = new QGridLayout(group);
        grid->addWidget(controls.on, 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Waveform :"), group), 0, 1);
        grid->addWidget(controls.waveform, 0, 2, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Frequency :"), group), 1, 1);
        auto* frequency = new QHBoxLayout;
        frequency->addWidget(controls.frequency);
        frequency->addWidget(new QLabel(QStringLiteral("Hz"), group));
        grid->addLayout(frequency, 1, 2);
        grid->addWidget(controls.slider, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Level :"), group), 2, 1);
        grid->addWidget(controls.level, 2, 2);
        if (index == 1) {
            PhaseBox = new QDoubleSpinBox(group);
            PhaseBox->setObjectName(QStringLiteral("RightPhaseBox"));
            PhaseBox->setRange(0.0, MaxPhaseDegrees);
            PhaseBox->setDecimals(1);
            PhaseBox->setSingleStep(15.0);
            // Stepping up past the largest phase goes on at 0, and stepping down from 0 at the
            // largest.
            PhaseBox->setWrapping(true);
            PhaseBox->setSuffix(QStringLiteral("\u00b0"));
            PhaseBox->setKeyboardTracking(false);
            PhaseBox->setToolTip(QStringLiteral("How far the Right output leads the Left"));
            grid->addWidget(new QLabel(QStringLiteral("Phase :"), group), 3, 1);
            grid->addWidget(PhaseBox, 3, 2);
        }
        grid->setColumnStretch(3, 1);
        layout->addWidget(group);

        // Connected only after the items and ranges are in place: filling a combo box or setting a
        // range can itself emit a change, and Apply would then use PhaseBox and ProblemLabel
        // before they exist.
        connect(controls.on, &QCheckBox::toggled, this, &GeneratorWindow::Apply);
        connect(controls.waveform, &QComboBox::currentIndexChanged, this, &GeneratorWindow::Apply);
        connect(controls.frequency, &QLineEdit::editingFinished, this, &GeneratorWindow::Apply);
        // Apply takes the frequency from the text box alone, so a slider move is first written
        // there as text and then applied like a typed value.
        connect(controls.slider, &QSlider::valueChanged, this, [this, index](int position) {
            Outputs[static_cast<std::size_t>(index)].frequency->setText(
                QString::fromStdString(FormatFixed(FrequencyAtSliderPosition(position), 2)));
            Apply();
        });
        connect(controls.level, &QDoubleSpinBox::valueChanged, this, &GeneratorWindow::Apply);
    }
    connect(PhaseBox, &QDoubleSpinBox::valueChanged, this, &GeneratorWindow::Apply);
    connect(OutputOnBox, &QCheckBox::toggled, this, &GeneratorWindow::Apply);
    // The activated signal comes only from a choice by the user, so refilling the list does not
    // switch the device. The default entry holds an empty string, which UseDevice receives as the
    // empty id.
    connect(OutputDeviceBox, &QComboBox::activated, this, [this](int index) {
        m_output.UseDevice(OutputDeviceBox->itemData(index).toString().toStdString());
    });

    ProblemLabel = new QLabel(this);
    ProblemLabel->setObjectName(QStringLiteral("ProblemLabel"));
    ProblemLabel->setWordWrap(true);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("GeneratorStatusLabel"));
    StatusLabel->setWordWrap(true);
    layout->addWidget(ProblemLabel);
    layout->addWidget(StatusLabel);
    layout->addStretch();

    connect(&m_output, &GeneratorOutput::Changed, this, &GeneratorWindow::ShowStatus);
    // Comes last because it writes to every control and label made above.
    ShowSettings();
}

double GeneratorWindow::TypedFrequency(const QLineEdit* box)
{
    double value = 0.0;
    // NaN keeps text that cannot be read apart from any number the user could have typed, zero
    // included.
    if (!ParseNumber(box->text().trimmed().toStdString(), value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

void GeneratorWindow::Apply()
{
    // Starts from the settings in force, so that anything in them without a control here keeps its
    // value.
    GeneratorSettings settings = m_output.Settings();
    settings.outputOn = OutputOnBox->isChecked();
    OutputSettings* targets[] = {&settings.left, &settings.right};
    for (std::size_t index = 0; index < 2; ++index) {
        const OutputControls& controls = Outputs[index];
        OutputSettings& target = *targets[index];
        target.on = controls.on->isChecked();
        target.waveform = static_cast<Waveform>(controls.waveform->currentIndex());
        target.frequencyHz = TypedFrequency(controls.frequency);
        target.levelDbfs = controls.level->value();
    }
    settings.rightPhaseDegrees = PhaseBox->value();
    const CheckedSettings checked = m_output.SetSettings(settings);
    QStringList problems;
    for (const SettingsProblem& problem : checked.problems)
        problems << QString::fromStdString(problem.message);
    // Replaces the messages of the previous change; with no problems the joined text is empty and
    // the label is cleared.
    ProblemLabel->setText(problems.join(QLatin1Char('\n')));
    // Shows the checked values, so a number that was brought into range replaces what the user
    // typed.
    ShowSettings();
}

void GeneratorWindow::ShowOutput(int index, const OutputSettings& settings)
{
    const OutputControls& controls = Outputs[static_cast<std::size_t>(index)];
    // The blockers last to the end of the method and cover the setters below. The text box needs
    // none: editingFinished comes from the user's editing, not from setText.
    const QSignalBlocker blockOn(controls.on), blockWaveform(controls.waveform), blockSlider(controls.slider),
        blockLevel(controls.level);
    controls.on->setChecked(settings.on);
    controls.waveform->setCurrentIndex(static_cast<int>(settings.waveform));
    // The next Apply reads this rounded text back: 440.129 is shown as 440.13 and counts as 440.13
    // from then on.
    controls.frequency->setText(QString::fromStdString(FormatFixed(settings.frequencyHz, 2)));
    controls.slider->setValue(SliderPositionOf(settings.frequencyHz));
    controls.level->setValue(settings.levelDbfs);
    // Noise has no frequency; "same as Left" plays the Left output's.
    const bool ownFrequency = !IsNoise(settings.waveform) && settings.waveform != Waveform::SameAsLeft;
    // Disabled boxes keep their contents and Apply still reads them, so the frequency is there
    // again when a waveform that uses it is chosen.
    controls.frequency->setEnabled(ownFrequency);
    controls.slider->setEnabled(ownFrequency);
}

void GeneratorWindow::ShowSettings()
{
    const GeneratorSettings& settings = m_output.Settings();
    {
        const QSignalBlocker blockOn(OutputOnBox), blockPhase(PhaseBox);
        OutputOnBox->setChecked(settings.outputOn);
        PhaseBox->setValue(settings.rightPhaseDegrees);
    }
    ShowOutput(0, settings.left);
    ShowOutput(1, settings.right);
    // The phase depends on the waveform the Right output really plays. With "Same as Left" and
    // pink noise on the Left the box is disabled; with a sine on the Left it is enabled.
    const Waveform right =
        settings.right.waveform == Waveform::SameAsLeft ? settings.left.waveform : settings.right.waveform;
    PhaseBox->setEnabled(!IsNoise(right));
    ShowStatus();
}

void GeneratorWindow::FillDevices()
{
    const std::string current = m_output.Device();
    const QSignalBlocker block(OutputDeviceBox);
    OutputDeviceBox->clear();
    OutputDeviceBox->addItem(QStringLiteral("Default output"), QString());
    std::string error;
    int selected = 0;
    for (const OutputDevice& device : m_output.Devices(&error)) {
        QString text = QString::fromStdString(device.name);
        if (device.isDefault)
            text += QStringLiteral(" (default)");
        OutputDeviceBox->addItem(text, QString::fromStdString(device.id));
        // The entry just added is at count() - 1. With no device chosen, index 0, the default
        // output, stays selected.
        if (!current.empty() && device.id == current)
            selected = OutputDeviceBox->count() - 1;
    }
    // The reason is shown as a last entry, disabled so that it cannot be picked as a device. The
    // cast relies on the box having a QStandardItemModel, which is what a QComboBox uses unless
    // given another.
    if (!error.empty()) {
        OutputDeviceBox->addItem(QStringLiteral("(devices not listed: %1)").arg(QString::fromStdString(error)));
        qobject_cast<QStandardItemModel*>(OutputDeviceBox->model())
            ->item(OutputDeviceBox->count() - 1)
            ->setEnabled(false);
    }
    OutputDeviceBox->setCurrentIndex(selected);
}

void GeneratorWindow::ShowStatus()
{
    StatusLabel->setText(m_output.Status());
}
