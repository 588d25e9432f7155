// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command-line options, read into plain values before any
// window exists.

#include "generator/GeneratorSettings.h"
#include "response/ResponseOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <string>
#include <vector>

/// The status of a run refused before any window opens, or of a run
/// without a window that could not do what it was asked.
constexpr int RefusedStatus = 2;

/// What the command line asks for. Started without options the program runs
/// as ever: recording from the default sound input.
struct CommandLine {
    /// What to do: run the scope, or print something and end.
    enum class Action { Run, ShowHelp, ShowVersion, ListInputs, ListOutputs, Measure, Response, Refuse };
    /// Where the scope's input comes from when it runs.
    enum class Input { Default, Device, File, Demo };

    Action action = Action::Run;
    Input input = Input::Default;
    QString inputName; ///< --input: part of a device name
    QString playFile;  ///< --play: the sound file
    /// --play: the bytes of the file's name as the system gave them, which
    /// need not be valid text; empty when not known.
    std::string playFileBytes;
    QString text;      ///< the help or version text, or why the line was refused
    bool fastRefresh = false; ///< --fast-refresh: the screen redrawn every 20 ms

    // --measure: the distortion figures of a sound file, printed.
    QString measureFile;          ///< the sound file
    std::string measureFileBytes; ///< its name's bytes as the system gave them; empty when not known
    double measureFrom = 0.0;     ///< --from: seconds into the file
    bool measureAll = false;      ///< --all: the average over all blocks
    bool measureJson = false;     ///< --json: one JSON object instead of a table

    // The signal generator's output.
    QString outputName; ///< --output: part of an output device's name; empty: the default output
    /// --generate: what the generator plays from the start, the output on.
    std::optional<GeneratorSettings> generate;

    /// --response: one frequency response measured and printed; its
    /// options as typed (--input and --output included), read by
    /// ParseResponseOptions.
    ResponseOptionValues response;
};

/// Reads \a arguments (the program's name first). Informational options win
/// over the rest: --help, then --version, then --list-inputs, then
/// --list-outputs. --measure excludes the inputs and the output; --all and
/// --json need it. --response excludes --play, --demo and --generate; --to,
/// --seconds, --level and --reference need it; --from needs one of the two.
/// --output and --generate go with any input. Qt's own options
/// (-platform, -style, ...) are let through for QApplication.
CommandLine ParseCommandLine(const QStringList& arguments);

/// The value of the option \a name ("play" for --play) in \a arguments
/// (the program's name first), byte for byte as the system passed it: the
/// last one given, as "--name VALUE", "--name=VALUE" or with a single dash;
/// empty when there is none.
std::string RawOptionValue(const std::vector<std::string>& arguments, const std::string& name);

/// "Ostrel <version> (<date>)", the values the About window shows.
QString VersionLine();
