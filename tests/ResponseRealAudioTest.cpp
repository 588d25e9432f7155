// SPDX-License-Identifier: GPL-3.0-or-later
// The frequency response measured through the private PulseAudio server of
// scripts/with-test-env.sh, with PulseAudio's own tools as the device:
// pacat plays the sweep into a sink, parec records the null sink's monitor
// and hands its buffers to the measurement as they come. The device under
// test is a filter nobody here wrote: the one-pole low-pass of Debian's cmt
// LADSPA plugins (lpf, id 1051) in a module-ladspa-sink before the null
// sink, whose response is exactly (1 - c) / (1 - c z^-1) with
// b = 2 - cos(2π fc / 44100), c = b - √(b² - 1).

#include "response/ResponseCurve.h"
#include "response/ResponseReadouts.h"
#include "response/ResponseSession.h"
#include "response/SweepPlayer.h"
#include "support/EventWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BufferFrames = 4410;

/// pactl's answer to \a arguments, or an empty string when it failed.
QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pactl " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/// Plays the source with pacat into \a sink and records \a source with
/// parec, handing each 100 ms of it to the listener as it comes.
class PulseToolsDevice final : public ResponseDevice
{
public:
    PulseToolsDevice(QString sink, QString source) : m_sink(std::move(sink)), m_source(std::move(source)) {}
    ~PulseToolsDevice() override { stop(); }

    /// Frames handed to the listener since the start.
    std::size_t framesDelivered() const { return m_delivered; }

    std::string start(SoundSource& sound, ResponseDeviceListener& listener) override
    {
        // What the output stream would play: the sweep, then a second of silence.
        auto& player = dynamic_cast<SweepPlayer&>(sound);
        std::vector<std::int16_t> played(2 * (player.frames() + 44100));
        sound.render(played.data(), played.size() / 2);
        QFile file(m_folder.filePath(QStringLiteral("sweep.raw")));
        if (!file.open(QIODevice::WriteOnly))
            return "cannot write the sweep";
        file.write(reinterpret_cast<const char*>(played.data()), static_cast<qint64>(played.size() * 2));
        file.close();

        m_listener = &listener;
        m_pending.clear();
        m_delivered = 0;
        const QStringList format = {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                    QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")};
        // parec writes to a file, which never makes it wait for this busy
        // test; the file is read as it grows. Both streams have room enough
        // on a loaded machine: one that runs dry or over while the sweep
        // plays cuts it, and the measurement with it.
        m_recorded.setFileName(m_folder.filePath(QStringLiteral("recorded.raw")));
        m_record.setProgram(QStringLiteral("parec"));
        m_record.setArguments(format + QStringList{QStringLiteral("--latency-msec=100"), QStringLiteral("--device=") + m_source,
                                                   m_recorded.fileName()});
        m_record.start();
        if (!m_record.waitForStarted(5000))
            return "parec did not start";
        // The input runs before the sweep starts, as the scope's input does.
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo(m_recorded.fileName()).size() == 0 && waited.elapsed() < 10000)
            QThread::msleep(10);
        if (!m_recorded.open(QIODevice::ReadOnly))
            return "parec records nothing";
        m_recorded.readAll();
        QObject::connect(&m_poll, &QTimer::timeout, [this] { deliver(); });
        m_poll.start(20);
        m_play.setProgram(QStringLiteral("pacat"));
        m_play.setArguments(format + QStringList{QStringLiteral("--latency-msec=500"), QStringLiteral("--playback"),
                                                 QStringLiteral("--device=") + m_sink});
        m_play.setStandardInputFile(file.fileName());
        m_play.start();
        if (!m_play.waitForStarted(5000))
            return "pacat did not start";
        return {};
    }

    void stop() override
    {
        m_listener = nullptr;
        m_poll.stop();
        m_poll.disconnect();
        m_recorded.close();
        for (QProcess* process : {&m_play, &m_record}) {
            process->disconnect();
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000))
                    process->kill();
                process->waitForFinished(3000);
            }
        }
    }

private:
    void deliver()
    {
        m_pending += m_recorded.readAll();
        const qsizetype bufferBytes = static_cast<qsizetype>(4 * BufferFrames);
        while (m_listener && m_pending.size() >= bufferBytes) {
            std::vector<std::int16_t> buffer(2 * BufferFrames);
            std::memcpy(buffer.data(), m_pending.constData(), static_cast<std::size_t>(bufferBytes));
            m_pending.remove(0, bufferBytes);
            m_delivered += BufferFrames;
            m_listener->inputBuffer(buffer.data(), BufferFrames);
        }
    }

    QString m_sink;
    QString m_source;
    std::size_t m_delivered = 0;
    QTemporaryDir m_folder;
    QProcess m_play;
    QProcess m_record;
    QFile m_recorded;
    QTimer m_poll;
    QByteArray m_pending;
    ResponseDeviceListener* m_listener = nullptr;
};

/// The cmt lpf at \a cutoffHz, from its formula.
std::complex<double> cmtLowPass(double hz, double cutoffHz)
{
    const double b = 2.0 - std::cos(2.0 * std::numbers::pi * cutoffHz / 44100.0);
    const double c = b - std::sqrt(b * b - 1.0);
    return (1.0 - c) / (1.0 - c * std::polar(1.0, -2.0 * std::numbers::pi * hz / 44100.0));
}

class ResponseRealAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The known signal the test server plays is muted: only the sweep
        // reaches the null sink, which the stream keeps at its short latency
        // (alone, it would hand out its monitor in pieces of 2 s).
        const QStringList inputs = pactl({"list", "short", "sink-inputs"}).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(inputs.isEmpty()) << "the test server plays nothing";
        for (const QString& input : inputs)
            pactl({"set-sink-input-mute", input.section('\t', 0, 0), "1"});
        pactl({"load-module", "module-ladspa-sink", "sink_name=dut", "sink_properties=device.description=DUT",
               "master=testsink", "plugin=cmt", "label=lpf", "control=1000"});
    }

    /// Measures through \a sink with \a settings; the outcome.
    ResponseAnalysis Measure(const QString& sink, const ResponseSettings& settings)
    {
        PulseToolsDevice device(sink, QStringLiteral("testsink.monitor"));
        QElapsedTimer clock;
        clock.start();
        // The measurement's clock is the recording's own: a busy machine may
        // hold this test back for seconds, which is no stop of the input.
        ResponseSession session(device, [&] { return device.framesDelivered() / 44100.0; });
        const std::string refused = session.start(settings);
        EXPECT_EQ(refused, "");
        EventWaits waits;
        while (session.measuring() && clock.elapsed() < 30000) {
            waits.turn();
            session.poll();
        }
        EXPECT_FALSE(session.measuring()) << "no end within 30 s";
        return session.measurement().outcome();
    }
};

void ExpectResponse(const ResponseSpectrum& spectrum, const std::function<std::complex<double>(double)>& expected,
                    double gainDb, double phaseDeg)
{
    double worstGain = 0.0;
    double worstPhase = 0.0;
    double gainAt = 0.0;
    double phaseAt = 0.0;
    for (std::size_t i = 0; i < spectrum.gainDb.size(); ++i) {
        const double hz = spectrum.frequency(i);
        if (hz < 20.0 || hz > 15000.0)
            continue;
        const std::complex<double> h = expected(hz);
        const double gain = std::abs(spectrum.gainDb[i] - 20.0 * std::log10(std::abs(h)));
        if (gain > worstGain) {
            worstGain = gain;
            gainAt = hz;
        }
        const double phase = std::abs(std::remainder(spectrum.phaseDeg[i] - std::arg(h) * 180.0 / std::numbers::pi, 360.0));
        if (hz <= 10000.0 && phase > worstPhase) {
            worstPhase = phase;
            phaseAt = hz;
        }
    }
    EXPECT_LE(worstGain, gainDb) << "at " << gainAt << " Hz";
    EXPECT_LE(worstPhase, phaseDeg) << "at " << phaseAt << " Hz";
    std::printf("gain within %.4f dB (worst at %.0f Hz), phase within %.3f deg (worst at %.0f Hz), delay %.3f frames\n",
                worstGain, gainAt, worstPhase, phaseAt, spectrum.delayFrames);
}

} // namespace

TEST_F(ResponseRealAudio, TheLadspaLowPassAt1kHz)
{
    const ResponseAnalysis outcome = Measure(QStringLiteral("dut"), ResponseSettings());
    ASSERT_EQ(outcome.problem, "");
    ExpectResponse(outcome.spectrum, [](double hz) { return cmtLowPass(hz, 1000.0); }, 0.1, 2.0);
    // A sound server delays by whole frames.
    EXPECT_NEAR(outcome.spectrum.delayFrames, std::round(outcome.spectrum.delayFrames), 0.02);
    const ResponseReadouts readouts =
        FindResponseReadouts(ResponseCurve(outcome.spectrum, ResponseSmoothing::None, ResponsePlotPointsPerOctave));
    ASSERT_TRUE(readouts.upperHz.has_value());
    EXPECT_NEAR(*readouts.upperHz, 1000.0, 10.0);
}

TEST_F(ResponseRealAudio, AStraightLoopbackIsFlatWithEitherReference)
{
    for (ResponseReference reference : {ResponseReference::Sent, ResponseReference::Ch2}) {
        SCOPED_TRACE(reference == ResponseReference::Sent ? "the signal sent" : "CH2");
        ResponseSettings settings;
        settings.reference = reference;
        settings.outputs = SweepOutputs::Both;
        const ResponseAnalysis outcome = Measure(QStringLiteral("testsink"), settings);
        ASSERT_EQ(outcome.problem, "");
        ExpectResponse(outcome.spectrum, [](double) { return std::complex<double>(1.0); }, 0.05, 1.0);
    }
}
