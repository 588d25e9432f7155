// SPDX-License-Identifier: GPL-3.0-or-later
// File > Record input in the real window: what the window says while a
// recording runs, the file window's kinds, the raw input recorded whatever
// the screen shows, a file that cannot be made, a full disk, the close, a
// played counting ramp recorded without a gap, and a recording played back
// at its own calibration factor.

#include "CountingRamp.h"
#include "ScopeFixture.h"
#include "calibration/CalGlobals.h"
#include "capture/FileWaveIn.h"
#include "recording/InputRecorder.h"
#include "recording/RecordingComment.h"
#include "recording/SoundFileWriter.h"
#include "shell/AnalysisWindows.h"
#include "shell/InputChoice.h"
#include "shell/InputRecording.h"
#include "shell/MainMenu.h"
#include "shell/RadioGroup.h"
#include "support/SoundTestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

namespace {

constexpr std::size_t BufferFrames = 4410;

std::string Bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

class RecordingFixture : public ScopeFixture {
protected:
    std::uint32_t next = 0; // the ramp's count at the next buffer

    /// One buffer of the ramp through the window.
    void RampCycle()
    {
        Cycle(RampBuffer(next, BufferFrames));
        next += BufferFrames;
    }
    InputRecording& recording() { return *form->RecordInput; }
    /// Waits for the recording's file to be closed and let go.
    bool closed() { return RunUntil([this] { return recording().Recorder() == nullptr; }, 30000); }
};

TEST_F(RecordingFixture, TheMenuItemTheLineOverTheScreenAndTheTitleSayThatARecordingRuns)
{
    QAction* item = recording().Action();
    EXPECT_EQ(item->text(), "&Record input\u2026");
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(form->Menu->FileMenu->actions().contains(item));

    const QString path = dir.filePath("take.flac");
    ASSERT_EQ(recording().Start(path, RecordingFileType::Flac), "");
    EXPECT_TRUE(recording().IsRecording());
    EXPECT_EQ(item->text(), "Stop &recording");
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(recording().StatusLabel->isVisibleTo(form.get()));
    EXPECT_EQ(recording().StatusLabel->text(), "\u25CF Recording to take.flac \u2014 0:00");
    EXPECT_EQ(form->windowTitle(), "Ostrel \u2014 Recording to take.flac \u2014 0:00");
    for (int k = 0; k < 15; ++k)
        RampCycle();
    EXPECT_EQ(recording().StatusText(), "Recording to take.flac \u2014 0:01");
    EXPECT_EQ(form->windowTitle(), "Ostrel \u2014 Recording to take.flac \u2014 0:01");

    item->trigger(); // chosen again: stops
    EXPECT_FALSE(recording().IsRecording());
    EXPECT_EQ(item->text(), "&Record input\u2026");
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(recording().StatusLabel->isVisibleTo(form.get()));
    EXPECT_EQ(form->windowTitle(), "Ostrel");
    ASSERT_TRUE(closed());
    RampCycle(); // not recorded
    const RampFile seen = ReadRampFile(Bytes(path));
    EXPECT_EQ(seen.frames, 15 * BufferFrames);
    EXPECT_EQ(seen.first, 0u);
    EXPECT_EQ(seen.breaks, 0u);
    EXPECT_EQ(recording().StopNotice(), "") << "a recording the user stops says nothing";
}

TEST_F(RecordingFixture, TheFileWindowsKindOrTheNamesSuffixDecidesWavOrFlac)
{
    const QString wav = QStringLiteral("WAV sound (*.wav)");
    const QString flac = QStringLiteral("FLAC sound (*.flac)");
    const struct {
        QString filter;  // chosen in the file window
        QString typed;   // the name typed; empty: the one offered
        QString offered; // the suffix of the name offered after the choice
        QString file;    // the file written
        int format;
    } cases[] = {
        {flac, {}, "flac", {}, SF_FORMAT_FLAC},
        {wav, {}, "wav", {}, SF_FORMAT_WAV},
        {wav, "typed", "wav", "typed.wav", SF_FORMAT_WAV},
        {flac, "typed", "flac", "typed.flac", SF_FORMAT_FLAC},
        {flac, "named.wav", "flac", "named.wav", SF_FORMAT_WAV},
        {wav, "named.flac", "wav", "named.flac", SF_FORMAT_FLAC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.filter + " " + c.typed).toStdString());
        QString offered;
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = form->findChild<QFileDialog*>("ExportDialog");
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Record input");
            dialog->selectNameFilter(c.filter);
            emit dialog->filterSelected(c.filter);
            offered = QFileInfo(dialog->selectedFiles().value(0)).suffix();
            if (!c.typed.isEmpty())
                dialog->selectFile(dir.filePath(c.typed));
            static_cast<QDialog*>(dialog)->accept(); // as the Save button does
        });
        recording().Toggle();
        EXPECT_EQ(offered, c.offered);
        ASSERT_TRUE(recording().IsRecording());
        RampCycle();
        recording().Stop();
        ASSERT_TRUE(closed());
        QString file = c.file;
        if (file.isEmpty()) {
            const QStringList made = QDir(dir.path()).entryList({"Ostrel-recording-*." + c.offered});
            ASSERT_EQ(made.size(), 1);
            file = made.front();
        }
        const RampFile seen = ReadRampFile(Bytes(dir.filePath(file)));
        EXPECT_EQ(seen.format & SF_FORMAT_TYPEMASK, c.format) << file.toStdString();
        EXPECT_EQ(seen.frames, BufferFrames);
        QFile::remove(dir.filePath(file));
    }
}

TEST_F(RecordingFixture, WhatIsRecordedIsTheRawInputWhateverTheScreenShows)
{
    writeCalFile("2.500\r\n");
    form.reset();
    form = std::make_unique<TMainForm>();
    ASSERT_DOUBLE_EQ(CalFactor, 2.5);
    const QString path = dir.filePath("raw.wav");
    ASSERT_EQ(recording().Start(path, RecordingFileType::Wav), "");
    form->Analysis->ShowMeasurements();
    form->Analysis->ShowSpectrum();
    for (int k = 0; k < 40; ++k) {
        // Every few buffers something else on the screen: views, Freeze,
        // Add, a single shot held.
        switch (k % 8) {
        case 1: form->View->setItemIndex(k / 8 % 5); break;
        case 2: form->FreezeBox->setChecked(true); break;
        case 3: form->OverwriteBox->setChecked(k / 8 % 2 == 0); break;
        case 4: form->FreezeBox->setChecked(false); break;
        case 5: form->TriggerMode->setItemIndex(2); form->TriggerButtonClick(); break;
        case 7: form->TriggerMode->setItemIndex(0); break;
        default: break;
        }
        RampCycle();
    }
    recording().Stop();
    ASSERT_TRUE(closed());
    const RampFile seen = ReadRampFile(Bytes(path));
    EXPECT_EQ(seen.frames, 40 * BufferFrames);
    EXPECT_EQ(seen.first, 0u);
    EXPECT_EQ(seen.breaks, 0u);
    EXPECT_EQ(seen.comment, "Ostrel recording; calibration factor 2.500");
}

TEST_F(RecordingFixture, AFileThatCannotBeMadeSaysWhyAndNothingStarts)
{
    const QString fifo = dir.filePath("fifo.flac");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const std::pair<QString, QString> cases[] = {
        {dir.filePath("no/such/folder/take.flac"),
         QString("Cannot record to \"%1\": No such file or directory.").arg(dir.filePath("no/such/folder/take.flac"))},
        {fifo, QString("Cannot record to \"%1\": it is not a regular file.").arg(fifo)},
        {dir.path(), QString("Cannot record to \"%1\": Is a directory.").arg(dir.path())},
        // A name with a place holder of Qt's own texts in it.
        {dir.filePath("%2 and %1/take.flac"),
         "Cannot record to \"" + dir.filePath("%2 and %1/take.flac") + "\": No such file or directory."},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(recording().Start(path, RecordingFileType::Flac).toStdString(), reason.toStdString());
        EXPECT_FALSE(recording().IsRecording());
        EXPECT_EQ(recording().Recorder(), nullptr);
        EXPECT_FALSE(recording().Action()->isChecked());
        EXPECT_FALSE(recording().StatusLabel->isVisibleTo(form.get()));
        EXPECT_EQ(form->windowTitle(), "Ostrel");
    }
}

/// Files this process writes may not grow past \a bytes (SIGXFSZ ignored):
/// a disk that is full.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(RecordingFixture, AFullDiskStopsTheRecordingWithANoticeAndKeepsAValidFile)
{
    const QString path = dir.filePath("full.wav");
    {
        const FileSizeLimit limit(500000); // some 2.8 s of WAV
        ASSERT_EQ(recording().Start(path, RecordingFileType::Wav), "");
        for (int k = 0; k < 60 && recording().IsRecording(); ++k) {
            RampCycle();
            // Time for the writer, as real buffers would give it.
            RunUntil([this] { return !recording().IsRecording() || recording().Recorder()->buffersWaiting() == 0; },
                     5000);
        }
        ASSERT_FALSE(recording().IsRecording()) << "the recording went on past the full disk";
        ASSERT_TRUE(closed());
    }
    EXPECT_FALSE(recording().Action()->isChecked());
    EXPECT_EQ(form->windowTitle(), "Ostrel");
    const QString notice = recording().StopNotice();
    EXPECT_TRUE(notice.startsWith("The recording to full.wav stopped after 0:02: File too large. The file keeps "
                                  "what was recorded up to there."))
        << notice.toStdString();
    auto* box = form->findChild<QMessageBox*>("RecordingStoppedBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), notice);
    EXPECT_FALSE(box->isModal()) << "the scope goes on while the notice waits";
    box->close();
    const RampFile seen = ReadRampFile(Bytes(path));
    EXPECT_EQ(seen.readError, "No Error.");
    EXPECT_EQ(static_cast<std::uint64_t>(seen.headerFrames), seen.frames);
    EXPECT_EQ(seen.breaks, 0u);
    // Every whole frame that fitted after a header of 44 to 200 bytes.
    EXPECT_LE(seen.frames, (500000u - 44) / 4);
    EXPECT_GE(seen.frames, (500000u - 200) / 4);
}

TEST_F(RecordingFixture, TheCloseStopsTheRecordingAndFinishesTheFile)
{
    const QString closedPath = dir.filePath("closed.flac");
    ASSERT_EQ(recording().Start(closedPath, RecordingFileType::Flac), "");
    for (int k = 0; k < 5; ++k)
        RampCycle();
    form->close();
    EXPECT_EQ(recording().Recorder(), nullptr);
    EXPECT_EQ(form->windowTitle(), "Ostrel");
    const RampFile seen = ReadRampFile(Bytes(closedPath));
    EXPECT_EQ(seen.headerFrames, static_cast<std::int64_t>(5 * BufferFrames));
    EXPECT_EQ(seen.breaks, 0u);

    // A window that goes without a close finishes its file too.
    form.reset();
    form = std::make_unique<TMainForm>();
    next = 0;
    const QString droppedPath = dir.filePath("dropped.wav");
    ASSERT_EQ(recording().Start(droppedPath, RecordingFileType::Wav), "");
    for (int k = 0; k < 3; ++k)
        RampCycle();
    form.reset();
    const RampFile dropped = ReadRampFile(Bytes(droppedPath));
    EXPECT_EQ(dropped.headerFrames, static_cast<std::int64_t>(3 * BufferFrames));
    EXPECT_EQ(dropped.breaks, 0u);
}

/// A main window on a sound file played in real time, in a working
/// directory of its own.
class PlayedFileFixture : public WorkDirFixture {};

TEST_F(PlayedFileFixture, APlayedCountingRampIsRecordedAsOneUnbrokenRun)
{
    // 1.5 s of ramp, looped as it plays: after its last frame comes its first.
    constexpr std::uint32_t Period = 66150;
    const QString ramp = dir.filePath("ramp.wav");
    {
        std::string error;
        auto writer = SoundFileWriter::create(Bytes(ramp), RecordingFileType::Wav, "", error);
        ASSERT_NE(writer, nullptr) << error;
        const std::vector<std::int16_t> samples = RampBuffer(0, Period);
        ASSERT_EQ(writer->write(samples.data(), Period), "");
        ASSERT_EQ(writer->close(), "");
    }
    FileWaveIn file;
    ASSERT_EQ(file.load(Bytes(ramp)), "");
    SetWaveInBackend(&file);
    TMainForm form;
    const QString path = dir.filePath("take.flac");
    // Some input first, so that the recording starts part way through.
    ASSERT_TRUE(RunUntil([&] { return form.WaveIn()->BuffersDone >= 3; }, 10000));
    ASSERT_EQ(form.RecordInput->Start(path, RecordingFileType::Flac), "");
    const std::int32_t before = form.WaveIn()->BuffersDone;
    const std::uint64_t lostBefore = form.WaveIn()->LostInputCount();
    ASSERT_TRUE(RunUntil([&] { return form.WaveIn()->BuffersDone >= before + 25; }, 20000));
    form.RecordInput->Stop();
    const std::int32_t received = form.WaveIn()->BuffersDone - before;
    // A machine too busy to run the window in time loses input before the
    // window receives it (valgrind, a loaded machine), and counts it.
    const std::uint64_t lost = form.WaveIn()->LostInputCount() - lostBefore;
    ASSERT_TRUE(RunUntil([&] { return form.RecordInput->Recorder() == nullptr; }, 30000));
    form.close();
    const RampFile seen = ReadRampFile(Bytes(path), Period);
    EXPECT_EQ(seen.frames, static_cast<std::uint64_t>(received) * BufferFrames) << "every buffer received";
    EXPECT_LE(seen.breaks, lost) << "one unbroken run of the ramp, across its loops, but where input was lost "
                                    "before the window received it";
    EXPECT_GT(seen.frames, Period) << "longer than the file: it went through the file's loop";
    EXPECT_NE(seen.first, 0u) << "from where the file had got to";
}

TEST_F(PlayedFileFixture, ARecordingPlaysAtTheFactorInItsCommentAndLeavesTheCalibrationFileAlone)
{
    // Files of a DC level of 1240 raw: 10 mV at the factor 1.
    const auto makeFile = [this](const char* name, const std::string& comment) {
        const QString path = dir.filePath(name);
        std::string error;
        auto writer = SoundFileWriter::create(Bytes(path), RecordingFileTypeFor(name, RecordingFileType::Flac),
                                              comment, error);
        EXPECT_NE(writer, nullptr) << error;
        const std::vector<std::int16_t> level(2 * BufferFrames, 1240);
        EXPECT_EQ(writer->write(level.data(), BufferFrames), "");
        EXPECT_EQ(writer->close(), "");
        return path;
    };
    const struct {
        const char* name;
        std::string comment;
        double factor; // it plays at
    } cases[] = {
        {"ours.flac", RecordingComment(2.0), 2.0},
        {"ours.wav", RecordingComment(0.5), 0.5},
        {"sox.wav", "Processed by SoX", 1.5},
        {"hostile.flac", "Ostrel recording; calibration factor 1e999", 1.5},
        {"plain.wav", "", 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeFile(c.name, c.comment);
        // Chosen in the Input menu while the sound input runs at 1.5.
        writeCalFile("1.500\r\n");
        {
            ScriptedWaveIn devices;
            InputChoice choice(&devices);
            choice.UseDevice({});
            TMainForm form;
            form.SetInputChoice(&choice);
            ASSERT_DOUBLE_EQ(CalFactor, 1.5);
            form.ChangeInput([&] { return choice.UseFile(Bytes(path)); });
            EXPECT_DOUBLE_EQ(CalFactor, c.factor);
            ASSERT_TRUE(RunUntil([&] { return form.WaveIn() && form.WaveIn()->BuffersDone >= 2; }, 10000));
            EXPECT_NEAR(std::abs(form.LastCycle().Ch1Max), 10.0 * c.factor, 0.01) << "mV on the screen";
            form.ChangeInput([&] {
                choice.UseDevice({});
                return QString();
            });
            EXPECT_DOUBLE_EQ(CalFactor, 1.5) << "the session's own factor comes back";
            form.close();
            EXPECT_EQ(calFile(), "1.500\r\n");
        }
        // Played from the start (--play): the calibration file stays as it was.
        writeCalFile("1.25\r\n");
        {
            ScriptedWaveIn devices;
            InputChoice choice(&devices);
            ASSERT_EQ(choice.UseFile(Bytes(path)), "");
            TMainForm form;
            if (const std::optional<double> own = choice.OwnFactor())
                form.IgnoreCalibrationFile(*own);
            form.SetInputChoice(&choice);
            EXPECT_DOUBLE_EQ(CalFactor, c.factor == 1.5 ? 1.25 : c.factor);
            CalFactor = 3.0; // a calibration in the session
            form.close();
            EXPECT_EQ(calFile(), c.factor == 1.5 ? QByteArray("3.000\r\n") : QByteArray("1.25\r\n"));
        }
    }
}

} // namespace
