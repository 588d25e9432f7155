// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File > Record input: what the scope receives, written to a sound file.

#include "recording/RecordingFileType.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class InputRecorder;
class QAction;
class QLabel;
class TMainForm;

/// Records what the window's buffer cycle receives, raw (before the
/// calibration factor) and whatever the view, Freeze or the windows open,
/// to a WAV or FLAC file through an InputRecorder: from the moment File >
/// Record input (Ctrl+R) is chosen until it is chosen again or the program
/// closes. The menu item, a line over the screen and the window's title say
/// that a recording runs; one that stops by itself (a full disk) says why in
/// a message box. A child of the window.
class InputRecording : public QObject {
    Q_OBJECT
public:
    /// Longest the program's close waits for the file to be closed; the
    /// calibration file and the sound input share the close's 2 s.
    static constexpr std::chrono::milliseconds CloseLimit{700};

    explicit InputRecording(TMainForm& form);
    ~InputRecording() override;

    /// The File menu's item: "Record input…", or "Stop recording" (checked)
    /// while one runs; Ctrl+R either way.
    QAction* Action() const { return m_action; }
    /// What the item does: asks for a file and starts recording, or stops
    /// the recording that runs.
    void Toggle();
    /// Starts recording to \a path as \a type, with the calibration factor
    /// in use in the file's comment. Returns why it cannot (then nothing
    /// starts), or an empty text.
    QString Start(const QString& path, RecordingFileType type);
    /// Stops the recording; the writer closes the file while the window
    /// goes on.
    void Stop();
    /// At the hand-off: \a samples, a buffer (or a fast refresh's piece) the
    /// scope received live (interleaved stereo, raw). Copies it; never waits
    /// on the disk. Pieces are handed to the recorder in whole 100 ms
    /// buffers, the rest at the stop.
    void BufferReceived(std::span<const std::int16_t> samples);
    /// At the program's close: stops, and waits for the file to be closed
    /// for at most CloseLimit; past that the program ends without it.
    void StopForClose();

    /// Whether a recording runs.
    bool IsRecording() const;
    /// The recorder of the recording that runs or is being closed, or nullptr.
    const InputRecorder* Recorder() const { return m_recorder.get(); }
    /// The line over the screen while a recording runs, else empty.
    QString StatusText() const;
    /// What the last recording that stopped by itself said; empty when none did.
    QString StopNotice() const { return m_stopNotice; }

    /// The line over the screen.
    QLabel* StatusLabel = nullptr;

private:
    /// Looks after a recording that has stopped: once its file is closed,
    /// says why it stopped if it stopped by itself, and lets it go.
    void Poll();
    /// Stops, and waits for the file to be closed for at most CloseLimit.
    void FinishForClose();
    void ShowState();
    /// Hands what is gathered to the recorder; false when it has stopped.
    bool HandOverGathered();

    TMainForm& m_form;
    QAction* m_action;
    QTimer m_poll;
    std::unique_ptr<InputRecorder> m_recorder;
    std::vector<std::int16_t> m_gathered; // input not yet handed over, up to a 100 ms buffer
    std::size_t m_gatheredSamples = 0;
    QString m_name;
    QString m_folder; ///< where the last recording went; empty: the working directory
    QString m_stopNotice;
    std::uint64_t m_shownSeconds = 0;
};
