// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/InputRecording.h"

#include "calibration/CalGlobals.h"
#include "cycle/CycleGlobals.h"
#include "recording/InputRecorder.h"
#include "recording/RecordingComment.h"
#include "recording/RecordingTexts.h"
#include "recording/SoundFileWriter.h"
#include "shell/Exporter.h"
#include "shell/FormStyle.h"
#include "shell/MainUnit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

namespace {

// Raw samples pass from the window to an InputRecorder, which is followed here until its file is
// closed. Start creates the file and the recorder, BufferReceived gathers samples and pushes them
// in larger pieces, and Stop asks for the end. A timer then polls until the recorder has finished
// and can be released. Between those two moments m_recorder is set but not running, and a new
// Start is refused. The program's close takes another path, which waits for a limited time instead
// of polling.
const QString Filters = QStringLiteral("FLAC sound (*.flac);;WAV sound (*.wav)");
// Toggle compares the filter picked in the dialog with this text, so it must match the WAV entry
// in Filters to the letter.
const QString WavFilter = QStringLiteral("WAV sound (*.wav)");

QString FromLocal(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

} // namespace

InputRecording::InputRecording(TMainForm& form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("InputRecording"));
    m_action = new QAction(QStringLiteral("&Record input\u2026"), this);
    m_action->setObjectName(QStringLiteral("RecordAction"));
    m_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    m_action->setCheckable(true);
    // Triggering toggles the check mark by itself; ShowState sets it again.
    connect(m_action, &QAction::triggered, this, &InputRecording::Toggle);

    // Over the top of the screen, clear of the traces' usual place.
    StatusLabel = Place(new QLabel(form.Panel), "RecordingLabel", 31, 12, 434, 16);
    StatusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setStyleSheet(QStringLiteral("color: rgb(255, 96, 96); background: transparent;"));
    StatusLabel->setVisible(false);

    m_poll.setInterval(200);
    connect(&m_poll, &QTimer::timeout, this, &InputRecording::Poll);
}

InputRecording::~InputRecording()
{
    // The window's widgets may be gone already: only the file is seen to.
    FinishForClose();
}

bool InputRecording::IsRecording() const
{
    // A recorder that has stopped but is still closing its file does not count, although
    // m_recorder is set.
    return m_recorder && m_recorder->running();
}

QString InputRecording::StatusText() const
{
    if (!IsRecording())
        return {};
    return QString::fromStdString(RecordingStatusText(m_name.toStdString(), m_recorder->framesReceived()));
}

void InputRecording::Toggle()
{
    if (IsRecording()) {
        Stop();
        return;
    }
    // The click has already flipped the check mark. This puts it back to the true state, which
    // also holds if the dialog is cancelled.
    ShowState();
    QString filter;
    const QString path = AskSavePath(&m_form, m_folder, QStringLiteral("Record input"), Filters,
                                     TimedFileName(QStringLiteral("recording"), QStringLiteral("flac")),
                                     QStringLiteral("flac"), &filter);
    if (path.isEmpty())
        return;
    // Any filter other than the WAV one, an empty text included, counts as FLAC.
    const RecordingFileType chosen = filter == WavFilter ? RecordingFileType::Wav : RecordingFileType::Flac;
    const RecordingFileType type = RecordingFileTypeFor(QFile::encodeName(path).toStdString(), chosen);
    if (const QString reason = Start(path, type); !reason.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Record input"), reason, QMessageBox::Ok, &m_form);
        box.setTextFormat(Qt::PlainText); // a file's name is no markup
        box.exec();
    }
}

QString InputRecording::Start(const QString& path, RecordingFileType type)
{
    // Both at once: a name may hold "%2" itself.
    const auto refused = [&path](const QString& reason) {
        return QStringLiteral("Cannot record to \"%1\": %2.").arg(QDir::toNativeSeparators(path), reason);
    };
    // The recorder is released only once its file is closed. Starting before that would replace it
    // in the middle of its writing.
    if (m_recorder)
        return refused(QStringLiteral("the last recording is still being written to the disk"));
    std::string error;
    std::unique_ptr<SoundFileWriter> file = SoundFileWriter::create(QFile::encodeName(path).toStdString(), type,
                                                                    RecordingComment(CalFactor), error);
    if (!file)
        return refused(FromLocal(error));
    // BufferSize counts bytes: a stereo frame of 16-bit samples takes 4 and a single sample 2. A
    // size of 17640, for example, gives 4410 frames here and 8820 samples in m_gathered.
    m_recorder = std::make_unique<InputRecorder>(std::move(file), static_cast<std::size_t>(BufferSize / 4));
    m_gathered.assign(static_cast<std::size_t>(BufferSize / 2), 0);
    m_gatheredSamples = 0;
    m_name = QFileInfo(path).fileName();
    m_stopNotice.clear();
    m_shownSeconds = 0;
    m_poll.start();
    ShowState();
    return {};
}

void InputRecording::Stop()
{
    if (!m_recorder)
        return;
    // Samples short of a full buffer exist only in m_gathered, so they go over before the stop or
    // the end of the recording is lost.
    HandOverGathered();
    m_recorder->stop();
    ShowState();
    // A recorder that has finished already is released at once; otherwise the timer, still
    // running, looks again.
    Poll();
}

void InputRecording::BufferReceived(std::span<const std::int16_t> samples)
{
    // Window thread, at every live buffer: a copy into the recorder's own
    // storage, nothing more.
    if (!IsRecording() || samples.empty())
        return;
    // Gathered into whole 100 ms buffers: the hand-off keeps as many seconds
    // for a slow disk with the fast refresh's 20 ms pieces as without.
    while (!samples.empty()) {
        // A piece may straddle two buffers. With room for 8820 samples and 8000 held, a piece of
        // 1764 gives 820 to the first buffer, which is handed over, and the other 944 start the
        // next.
        const std::size_t taken = std::min(samples.size(), m_gathered.size() - m_gatheredSamples);
        std::copy_n(samples.begin(), taken, m_gathered.begin() + static_cast<std::ptrdiff_t>(m_gatheredSamples));
        m_gatheredSamples += taken;
        samples = samples.subspan(taken);
        // A refused push means that the recorder has stopped by itself, so the rest of the piece
        // is dropped. Poll may release the recorder, which is why the method returns here and does
        // not go on to read its frame count.
        if (m_gatheredSamples == m_gathered.size() && !HandOverGathered()) {
            ShowState();
            Poll();
            return;
        }
    }
    // Whole seconds only: the label and the title are rewritten when this number changes, not at
    // every buffer.
    const std::uint64_t seconds = m_recorder->framesReceived() / static_cast<std::uint64_t>(SampleRate);
    if (seconds != m_shownSeconds) {
        m_shownSeconds = seconds;
        ShowState();
    }
}

bool InputRecording::HandOverGathered()
{
    const std::size_t samples = m_gatheredSamples;
    // Reset before the push, so that refused samples are not offered a second time. With nothing
    // gathered the answer is true, without asking the recorder.
    m_gatheredSamples = 0;
    return samples == 0 || m_recorder->push(std::span<const std::int16_t>(m_gathered.data(), samples));
}

void InputRecording::Poll()
{
    if (!m_recorder) {
        m_poll.stop();
        return;
    }
    if (m_recorder->running()) {
        return;
    }
    if (!m_recorder->finished()) {
        // Stopped by itself: say so at once, the file is closed meanwhile.
        ShowState();
        return;
    }
    // Both values are copied out now, because the recorder is gone by the time the message is
    // built.
    const std::string reason = m_recorder->stopReason();
    const std::uint64_t frames = m_recorder->framesWritten();
    m_recorder->waitFinished(std::chrono::milliseconds(0));
    m_recorder.reset();
    m_poll.stop();
    ShowState();
    // An empty reason means that the recording was stopped on request, which needs no message.
    if (reason.empty())
        return;
    m_stopNotice = QString::fromStdString(RecordingStoppedText(m_name.toStdString(), frames, reason));
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Record input"), m_stopNotice, QMessageBox::Ok,
                                &m_form);
    box->setObjectName(QStringLiteral("RecordingStoppedBox"));
    box->setTextFormat(Qt::PlainText);
    // No pointer to the box is kept: it deletes itself when closed, or goes with the window, its
    // parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the scope goes on while the notice waits to be read.
    box->setModal(false);
    box->show();
}

void InputRecording::StopForClose()
{
    // Unlike the destructor, this is called while the widgets still exist, so the label, menu item
    // and title can be brought up to date.
    FinishForClose();
    ShowState();
}

void InputRecording::FinishForClose()
{
    // After StopForClose the recorder is gone, so the destructor's later call ends here and does
    // not wait a second time.
    if (!m_recorder)
        return;
    HandOverGathered();
    m_recorder->stop();
    // Nobody would be left to read a message box, so a late file or a recording that stopped by
    // itself is reported on stderr instead.
    if (!m_recorder->waitFinished(CloseLimit)) {
        std::fprintf(stderr,
                     "ostrel: the recording to %s was not closed within %lld ms; Ostrel ends without it, and the "
                     "file holds what reached the disk.\n",
                     qPrintable(m_name), static_cast<long long>(CloseLimit.count()));
        m_recorder->abandon();
    } else if (const std::string reason = m_recorder->stopReason(); !reason.empty()) {
        std::fprintf(stderr, "ostrel: %s\n",
                     RecordingStoppedText(m_name.toStdString(), m_recorder->framesWritten(), reason).c_str());
    }
    m_recorder.reset();
    m_poll.stop();
}

void InputRecording::ShowState()
{
    const bool recording = IsRecording();
    m_action->setText(recording ? QStringLiteral("Stop &recording") : QStringLiteral("&Record input\u2026"));
    // Setting the mark in code emits toggled but not triggered, so it does not call Toggle again.
    m_action->setChecked(recording);
    const QString status = StatusText();
    if (recording)
        StatusLabel->setText(QStringLiteral("\u25CF ") + status);
    StatusLabel->setVisible(recording);
    m_form.setWindowTitle(recording ? QStringLiteral("Ostrel \u2014 ") + status : QStringLiteral("Ostrel"));
}
