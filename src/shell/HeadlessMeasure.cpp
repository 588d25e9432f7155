// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HeadlessMeasure.h"

#include "analysis/DistortionAnalyzer.h"
#include "analysis/DistortionAverage.h"
#include "analysis/DistortionReport.h"
#include "capture/SoundFileReader.h"
#include "common/NumberText.h"
#include "shell/CommandLine.h"

#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Measures the distortion of a sound file and prints the figures for the command line. RunMeasure
// settles the file name, calls MeasureSoundFile and writes the result to stdout, or the reason for
// a failure to stderr. MeasureSoundFile reads forward through one reader, first past the skipped
// part and then record by record, so the order of these reads decides which frames are measured.
constexpr int Size = DistortionAnalyzer::Size;

// Reads and drops \a frames frames; false when the file ends first.
bool Skip(SoundFileReader& reader, std::int64_t frames)
{
    std::vector<std::int16_t> scratch(2 * 4096);
    while (frames > 0) {
        // For 10000 frames the reads are 4096, 4096 and 1808; the scratch buffer holds two samples
        // for each frame.
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(frames, 4096));
        const std::size_t got = reader.read(scratch.data(), wanted);
        frames -= static_cast<std::int64_t>(got);
        if (got < wanted)
            return frames == 0;
    }
    return true;
}

} // namespace

SoundFileFigures MeasureSoundFile(const std::string& path, double fromSeconds, bool all)
{
    SoundFileFigures result;
    SoundFileReader reader;
    if (std::string error = reader.open(path); !error.empty()) {
        result.error = error;
        return result;
    }
    // At 44100 Hz, 1.5 s become 66150 frames.
    const auto skipped = static_cast<std::int64_t>(std::llround(fromSeconds * SoundFileReader::Rate));
    const std::string from = FormatFixed(fromSeconds, 2) + " s";
    const auto tooShort = [&] {
        // A read error also ends the reading early, so it is reported in preference to the file
        // being too short.
        if (!reader.error().empty())
            return reader.error();
        return "it holds fewer than " + std::to_string(Size) + " frames (" + FormatFixed(Size / 44100.0, 2) +
               " s at 44100 Hz) from " + from;
    };
    if (!Skip(reader, skipped)) {
        result.error = tooShort();
        return result;
    }

    DistortionAnalyzer analyzer;
    DistortionAverage averages[2];
    std::vector<std::int16_t> frames(2 * static_cast<std::size_t>(Size));
    std::vector<float> channel(static_cast<std::size_t>(Size));
    // A short read ends the loop and leaves the partial record out: 100000 frames give 3 records,
    // and the last 1696 are not measured.
    while (reader.read(frames.data(), Size) == static_cast<std::size_t>(Size)) {
        ++result.blocks;
        for (int c = 0; c < 2; ++c) {
            // The samples alternate between the channels: even positions are CH1, odd ones CH2.
            for (int n = 0; n < Size; ++n)
                channel[static_cast<std::size_t>(n)] = frames[2 * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)];
            const DistortionFigures figures = analyzer.analyse(channel.data(), NoiseWeighting::None);
            // Holds the latest record's figures; with all set, the averages replace them after the
            // loop.
            result.channels[static_cast<std::size_t>(c)] = figures;
            averages[c].add(figures);
        }
        if (!all)
            break;
    }
    if (result.blocks == 0) {
        result.error = tooShort();
        return result;
    }
    if (all) {
        for (int c = 0; c < 2; ++c)
            result.channels[static_cast<std::size_t>(c)] = averages[c].result();
    }
    result.what = all ? "the average of " + std::to_string(result.blocks) + " blocks of " + std::to_string(Size) +
                            " frames from " + from
                      : std::to_string(Size) + " frames from " + from;
    return result;
}

int RunMeasure(const CommandLine& options)
{
    const std::string name =
        options.measureFileBytes.empty() ? QFile::encodeName(options.measureFile).toStdString() : options.measureFileBytes;
    const SoundFileFigures figures = MeasureSoundFile(name, options.measureFrom, options.measureAll);
    if (!figures.error.empty()) {
        std::fprintf(stderr, "ostrel: cannot measure \"%s\": %s\n", name.c_str(), figures.error.c_str());
        return RefusedStatus;
    }
    const MeasuredChannel channels[] = {{"CH1", figures.channels[0]}, {"CH2", figures.channels[1]}};
    const std::string text = options.measureJson ? measureJson(name, channels) : measureTable(name, figures.what, channels);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed now: a leak check at exit may end the process without it.
    std::fflush(stdout);
    return 0;
}
