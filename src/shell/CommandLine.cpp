// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CommandLine.h"

#include "common/Version.h"
#include "generator/GenerateOption.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// Options QApplication reads itself; they take a value unless listed last.
const char* const QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                      "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                      "display", "geometry", "style", "stylesheet"};
// These are registered without a value name. A flag listed among the value options would swallow
// the argument after it, and a value option listed here would leave its value behind as an
// unexpected argument.
const char* const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Makes the answer for a command line that cannot be used: just the action and the reason, with
// the other fields at their defaults.
CommandLine Refused(const QString& why)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.text = why;
    return line;
}

} // namespace

// Walks the arguments by hand, without the parser and its errors, starting after the program's
// name. The last occurrence wins: "-style fusion --style=windows" gives "windows". The result is
// empty both when the option is absent and when its value is empty.
std::string RawOptionValue(const std::vector<std::string>& arguments, const std::string& name)
{
    std::string value;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // By convention "--" ends the options, so what follows is not searched even if it looks
        // like one.
        if (argument == "--")
            break;
        for (const std::string& form : {"--" + name, "-" + name}) {
            // Stepping i over the value keeps it from being read as an option in its turn. When
            // the name is the last argument there is no value to take, and an earlier one stays.
            if (argument == form && i + 1 < arguments.size())
                value = arguments[++i];
            else if (argument.rfind(form + "=", 0) == 0)
                value = argument.substr(form.size() + 1);
            else
                continue;
            // Reached only when this spelling matched; otherwise the continue above goes on to the
            // single-dash one.
            break;
        }
    }
    return value;
}

QString VersionLine()
{
    return QStringLiteral("Ostrel %1 (%2)").arg(QLatin1String(OstrelVersion), QLatin1String(OstrelVersionDate));
}

// Declares the options, parses, and then settles what the program is to do in a fixed order: help,
// version and the device lists first, then --response, then --measure, and last a start with the
// scope's window. Each of the earlier modes returns from its own branch, so the checks further
// down may take it as absent. The first conflict found becomes a Refuse with its reason; nothing
// is printed and the program is not ended here.
CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-style fusion" as Qt spells its options: single dashes, whole words.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Ostrel, a two-channel oscilloscope for the audio band.\n"
        "Without options it records from the default sound input."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows these options and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends."));
    const QCommandLineOption listInputs(
        QStringLiteral("list-inputs"),
        QStringLiteral("Lists the sound input devices (their names, the default marked) and ends."));
    const QCommandLineOption input(
        QStringLiteral("input"),
        QStringLiteral("Records from the first input device whose name contains <name>, in any case "
                       "(see --list-inputs)."),
        QStringLiteral("name"));
    const QCommandLineOption play(
        QStringLiteral("play"),
        QStringLiteral("Shows a sound file (WAV, FLAC, Ogg, ...) instead of the sound input, in real time "
                       "and looped; a mono file on both channels."),
        QStringLiteral("file"));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Shows a built-in test signal: CH1 a 1 kHz sine of 200 mV peak to peak, CH2 a "
                       "500 Hz square of 100 mV; the calibration file is neither used nor changed."));
    const QCommandLineOption measure(
        QStringLiteral("measure"),
        QStringLiteral("Prints the distortion figures of CH1 and CH2 of a sound file (frequency, RMS, peak, THD, "
                       "THD+N, SINAD, SNR, ENOB, harmonics 2 to 5) from 32768 frames at its start, and ends; no "
                       "window opens."),
        QStringLiteral("file"));
    // Shared by two modes that treat it differently: --measure turns it into a number and checks
    // it below, while --response passes the text on as it is.
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("With --measure: the 32768 frames from <value> seconds into the file. With --response: "
                       "the sweep's first frequency in Hz (20)."),
        QStringLiteral("value"));
    const QCommandLineOption all(
        QStringLiteral("all"),
        QStringLiteral("With --measure: the average over all consecutive blocks of 32768 frames."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("With --measure: the figures as one JSON object."));
    const QCommandLineOption fastRefresh(
        QStringLiteral("fast-refresh"),
        QStringLiteral("Starts with View > Fast refresh on: the screen is redrawn after every 20 ms of input "
                       "instead of every 100 ms."));
    const QCommandLineOption response(
        QStringLiteral("response"),
        QStringLiteral("Measures one frequency response with a sine sweep played on the sound output and recorded "
                       "from the sound input (CH1, the Left output), prints it as CSV (frequency_Hz,gain_dB,"
                       "phase_deg at 1/24-octave points) and ends; no window opens."));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("With --response: the sweep's last frequency in Hz (20000)."),
                                QStringLiteral("Hz"));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("With --response: the sweep's length, 1 to 10 s (2)."),
                                     QStringLiteral("seconds"));
    const QCommandLineOption level(QStringLiteral("level"),
                                   QStringLiteral("With --response: the sweep's peak, -60 to 0 dBFS (-10)."),
                                   QStringLiteral("dBFS"));
    const QCommandLineOption reference(
        QStringLiteral("reference"),
        QStringLiteral("With --response: what the response is relative to: sent (the signal sent, its delay "
                       "taken out) or ch2 (the Right output wired straight back to CH2)."),
        QStringLiteral("sent|ch2"));
    const QCommandLineOption listOutputs(
        QStringLiteral("list-outputs"),
        QStringLiteral("Lists the sound output devices (their names, the default marked) and ends."));
    const QCommandLineOption output(
        QStringLiteral("output"),
        QStringLiteral("Plays the signal generator and the frequency response's sweep on the first output device "
                       "whose name contains <name>, in any case (see --list-outputs)."),
        QStringLiteral("name"));
    const QCommandLineOption generate(
        QStringLiteral("generate"),
        QStringLiteral("Starts with the signal generator's output on, both outputs playing <wave>: sine, square, "
                       "triangle, sawtooth, white or pink, then optionally :FREQ in Hz (1 to 20000) and :LEVEL "
                       "in dBFS (-100 to 0), such as sine:1000:-6 or pink::-20 (1000 Hz and -20 dBFS if left "
                       "out)."),
        QStringLiteral("wave"));
    parser.addOptions({help, version, listInputs, listOutputs, input, play, demo, output, generate, measure, from,
                       all, json, fastRefresh});
    parser.addOptions({response, to, seconds, level, reference});
    // The parser refuses options it does not know, so Qt's own are declared too, in case they are
    // still among the arguments. Their values are not used here, and they stay out of the help
    // text.
    for (const char* name : QtValueOptions) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const char* name : QtFlagOptions) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }

    // parse() reports an error back, where process() would print it and end the program. It comes
    // before help and version, so an unknown option next to --help is still refused.
    if (!parser.parse(arguments))
        return Refused(parser.errorText());
    CommandLine line;
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::ShowHelp;
        // The parser names the program only when an application object exists.
        const QString program = arguments.isEmpty() ? QStringLiteral("ostrel") : QFileInfo(arguments[0]).fileName();
        line.text = parser.helpText();
        // Only the first line of the help text, the usage line, is replaced: run as
        // /usr/bin/ostrel it becomes "Usage: ostrel [options]".
        line.text.replace(0, line.text.indexOf(QLatin1Char('\n')), QStringLiteral("Usage: %1 [options]").arg(program));
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::ShowVersion;
        line.text = VersionLine();
        return line;
    }
    // The lists come before the checks for conflicts, so "--list-inputs --play a.wav --demo" still
    // lists the devices. With both lists asked for, the inputs win.
    if (parser.isSet(listInputs)) {
        line.action = CommandLine::Action::ListInputs;
        return line;
    }
    if (parser.isSet(listOutputs)) {
        line.action = CommandLine::Action::ListOutputs;
        return line;
    }
    // No argument stands on its own: "ostrel song.wav" is refused by name rather than quietly
    // ignored, as a file needs --play or --measure before it.
    if (!parser.positionalArguments().isEmpty())
        return Refused(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    // Counts the inputs asked for: "--play a.wav --demo" gives 0 + 1 + 1 = 2 and is refused. Zero
    // is fine and leaves the default input.
    const int inputs = int(parser.isSet(input)) + int(parser.isSet(play)) + int(parser.isSet(demo));
    if (inputs > 1)
        return Refused(QStringLiteral("Use only one of --input, --play and --demo."));
    if (parser.isSet(measure) && parser.isSet(response))
        return Refused(QStringLiteral("Use only one of --measure and --response."));
    // Of the inputs only --input may go with --response, because the sweep is recorded from a
    // sound device.
    if (parser.isSet(response)) {
        if (parser.isSet(play) || parser.isSet(demo))
            return Refused(QStringLiteral("--response measures through the sound input: it takes neither --play "
                                          "nor --demo."));
        if (parser.isSet(generate))
            return Refused(QStringLiteral("--response plays its own sweep: it takes no --generate."));
        if (parser.isSet(fastRefresh))
            return Refused(QStringLiteral("--fast-refresh is for the scope's screen; --response opens none."));
        // An option can be set and still be empty, as in "--output=", so being set is not enough.
        if (parser.isSet(output) && parser.value(output).isEmpty())
            return Refused(QStringLiteral("--output needs a part of an output device's name."));
        for (const QCommandLineOption* option : {&all, &json}) {
            if (parser.isSet(*option))
                return Refused(QStringLiteral("--%1 goes with --measure.").arg(option->names().first()));
        }
        line.action = CommandLine::Action::Response;
        // Keeps an option that was not given (no value) apart from one given with an empty value.
        // Neither the numbers nor their ranges are checked here; the texts are handed on as typed.
        const auto valueOf = [&parser](const QCommandLineOption& option) -> std::optional<std::string> {
            if (!parser.isSet(option))
                return std::nullopt;
            return parser.value(option).toStdString();
        };
        // The values are matched to the members by position and are all of one type, so two in the
        // wrong order would compile without a word.
        line.response = {valueOf(from),      valueOf(to),    valueOf(seconds), valueOf(level),
                         valueOf(reference), valueOf(input), valueOf(output)};
        return line;
    }
    // The --response branch has returned by now, so any of its options still set has nothing to
    // belong to.
    for (const QCommandLineOption* option : {&to, &seconds, &level, &reference}) {
        if (parser.isSet(*option))
            return Refused(QStringLiteral("--%1 goes with --response.").arg(option->names().first()));
    }
    if (parser.isSet(measure)) {
        // The file comes with --measure itself, so even a single input option is one too many
        // here, where a start with a window allows one.
        if (inputs > 0)
            return Refused(QStringLiteral("--measure reads a file: it takes none of --input, --play and --demo."));
        if (parser.isSet(fastRefresh))
            return Refused(QStringLiteral("--fast-refresh is for the scope's screen; --measure opens none."));
        if (parser.isSet(output) || parser.isSet(generate))
            return Refused(QStringLiteral("--measure plays nothing: it takes neither --output nor --generate."));
        line.action = CommandLine::Action::Measure;
        line.measureFile = parser.value(measure);
        if (line.measureFile.isEmpty())
            return Refused(QStringLiteral("--measure needs a file name."));
        line.measureAll = parser.isSet(all);
        line.measureJson = parser.isSet(json);
        if (parser.isSet(from)) {
            bool number = false;
            line.measureFrom = parser.value(from).toDouble(&number);
            // Written as !(x >= 0) so that "nan" is refused as well, every comparison with it
            // being false; the upper bound also stops "inf". So 1.5 passes, while -1 and a text
            // that is no number are refused with the text quoted.
            if (!number || !(line.measureFrom >= 0.0) || line.measureFrom > 1e7)
                return Refused(QStringLiteral("--from needs the seconds into the file, such as 1.5, not '%1'.")
                                   .arg(parser.value(from)));
        }
        return line;
    }
    // Both modes that know --from have returned, so from here on only a start with the scope's
    // window is left.
    if (parser.isSet(from))
        return Refused(QStringLiteral("--from goes with --measure or --response."));
    for (const QCommandLineOption* option : {&all, &json}) {
        if (parser.isSet(*option))
            return Refused(QStringLiteral("--%1 goes with --measure.").arg(option->names().first()));
    }
    line.fastRefresh = parser.isSet(fastRefresh);
    if (parser.isSet(output)) {
        line.outputName = parser.value(output);
        if (line.outputName.isEmpty())
            return Refused(QStringLiteral("--output needs a part of an output device's name."));
    }
    if (parser.isSet(generate)) {
        const GenerateOption asked = ParseGenerateOption(parser.value(generate).toStdString());
        // The option's own parser words the reason, which is passed on unchanged; the settings are
        // taken over only when it succeeded.
        if (!asked.ok)
            return Refused(QString::fromStdString(asked.message));
        line.generate = asked.settings;
    }
    // At most one of these branches applies, as more than one input was refused above. With none
    // of them the input keeps its default, which the help text gives as the default sound input.
    if (parser.isSet(input)) {
        line.input = CommandLine::Input::Device;
        line.inputName = parser.value(input);
        if (line.inputName.isEmpty())
            return Refused(QStringLiteral("--input needs a part of a device name."));
    } else if (parser.isSet(play)) {
        line.input = CommandLine::Input::File;
        line.playFile = parser.value(play);
        if (line.playFile.isEmpty())
            return Refused(QStringLiteral("--play needs a file name."));
    } else if (parser.isSet(demo)) {
        line.input = CommandLine::Input::Demo;
    }
    // The action was not set on this path, so it keeps the default it has in CommandLine.
    return line;
}
