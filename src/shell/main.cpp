// SPDX-License-Identifier: GPL-3.0-or-later
// The program's main block: the three windows, then the event loop.

#include "calibration/wizard/CalUnit.h"
#include "capture/OutputBackend.h"
#include "shell/AboutUnit.h"
#include "shell/AnalysisWindows.h"
#include "shell/CommandLine.h"
#include "shell/FastRefresh.h"
#include "shell/FormStyle.h"
#include "shell/GeneratorOutput.h"
#include "shell/HeadlessMeasure.h"
#include "shell/HeadlessResponse.h"
#include "shell/HelpViewer.h"
#include "shell/InputChoice.h"
#include "shell/MainUnit.h"
#include "shell/OutputChoice.h"
#include "shell/OutputResponseDevice.h"
#include "shell/ProgramResources.h"
#include "shell/QuitSignals.h"
#include "shell/RadioGroup.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

QStringList ArgumentList(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Carries out an option that prints and ends; returns the exit status.
// Every run without a window goes through here.
int EndWithoutWindow(const CommandLine& options)
{
    // No window to close the orderly way: a quit signal ends the run.
    EndAtFirstQuitSignal();
    switch (options.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        std::printf("%s\n", qPrintable(options.text.trimmed()));
        std::fflush(stdout);
        return 0;
    case CommandLine::Action::ListInputs: {
        std::string error;
        const std::vector<InputDevice> devices = MakeSoundInputBackend()->inputDevices(&error);
        if (!error.empty()) {
            std::fprintf(stderr, "ostrel: the sound input devices cannot be listed: %s\n", error.c_str());
            return 1;
        }
        std::printf("Sound input devices:\n%s", qPrintable(InputChoice::DeviceList(devices)));
        // Flushed now: a leak check at exit may end the process without it.
        std::fflush(stdout);
        return 0;
    }
    case CommandLine::Action::ListOutputs: {
        std::string error;
        const std::vector<OutputDevice> devices = MakeSoundOutput()->outputDevices(&error);
        if (!error.empty()) {
            std::fprintf(stderr, "ostrel: the sound output devices cannot be listed: %s\n", error.c_str());
            return 1;
        }
        std::printf("Sound output devices:\n%s", qPrintable(OutputChoice::DeviceList(devices)));
        std::fflush(stdout);
        return 0;
    }
    case CommandLine::Action::Measure:
        return RunMeasure(options);
    case CommandLine::Action::Response:
        return RunResponse(options);
    default:
        std::fprintf(stderr, "ostrel: %s\nTry 'ostrel --help' for the options.\n", qPrintable(options.text));
        return RefusedStatus;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // First of all, so that a signal during start-up still closes the
    // window the orderly way once it exists.
    if (std::string error; !InstallQuitSignals(error))
        std::fprintf(stderr, "ostrel: cannot catch the quit signals (%s); a signal ends Ostrel at once.\n",
                     error.c_str());

    // The options are read before any window exists: the help, the list of
    // inputs and a refusal need no display.
    CommandLine options = ParseCommandLine(ArgumentList(argc, argv));
    if (options.input == CommandLine::Input::File)
        options.playFileBytes = RawOptionValue(std::vector<std::string>(argv, argv + argc), "play");
    if (options.action == CommandLine::Action::Measure)
        options.measureFileBytes = RawOptionValue(std::vector<std::string>(argv, argv + argc), "measure");
    if (options.action != CommandLine::Action::Run)
        return EndWithoutWindow(options);
    InputChoice input;
    if (const QString refused = input.Install(options); !refused.isEmpty()) {
        std::fprintf(stderr, "ostrel: %s\n", qPrintable(refused));
        return RefusedStatus;
    }
    std::string outputDevice;
    if (const QString refused = OutputChoice::Resolve(*MakeSoundOutput(), options.outputName, outputDevice);
        !refused.isEmpty()) {
        std::fprintf(stderr, "ostrel: %s\n", qPrintable(refused));
        return RefusedStatus;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    ApplyClassicStyle(argc, argv);
    QApplication::setWindowIcon(ProgramPicture());

    // The Frequency response window plays its sweep on the Generator window's
    // output device and records the scope's input. It has the output to
    // itself: the generator's signal would mix into the sweep and spoil it.
    const std::unique_ptr<OutputBackend> outputs = MakeSoundOutput();
    TMainForm* form = nullptr;
    OutputResponseDevice responseDevice([&outputs, &form](std::string& error) {
        return outputs->open(form ? form->Generator->Device() : std::string(), error, OutputResponseDevice::Latency);
    });
    responseDevice.setOutputClaim(
        [&form] {
            return form && form->Generator->Playing()
                       ? std::string("The generator plays on the sound output: switch it off to measure.")
                       : std::string();
        },
        nullptr);

    TMainForm mainForm(nullptr, TMainForm::CaptureStart::WhenShown);
    MainForm = &mainForm;
    form = &mainForm;
    mainForm.Analysis->SetResponseDevice(&responseDevice);
    mainForm.Analysis->SetLiveInputListener(&responseDevice);
    QObject::connect(mainForm.Generator, &GeneratorOutput::Changed, &mainForm, [&] {
        if (responseDevice.running() && mainForm.Generator->Playing())
            responseDevice.interrupt("the generator was switched on, and its signal mixed into the sweep.");
    });
    if (const std::optional<double> own = input.OwnFactor())
        mainForm.IgnoreCalibrationFile(*own);
    mainForm.SetInputChoice(&input);
    mainForm.Refresh->SetOn(options.fastRefresh);
    TAboutBox aboutBox(&mainForm);
    AboutBox = &aboutBox;
    TCalForm calForm(&mainForm, FormFont(),
                     [](QWidget* over, const QString& topic) { ShowHelpTopic(over, topic); });
    CalForm = &calForm;

    CloseOnQuitSignals(&mainForm);
    mainForm.show();
    mainForm.Generator->UseDevice(outputDevice);
    if (options.generate)
        mainForm.Generator->SetSettings(*options.generate);
    const int status = QApplication::exec();
    form = nullptr;
    CalForm = nullptr;
    AboutBox = nullptr;
    return status;
}
