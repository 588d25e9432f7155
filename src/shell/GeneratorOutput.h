// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signal generator played on the sound output, and its window.

#include "capture/OutputBackend.h"
#include "generator/SignalGenerator.h"
#include "shell/InputRegain.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GeneratorWindow;
class QWidget;

/// Plays the signal generator on an output device while its master switch is
/// on: switched on, it opens and starts an output stream; switched off, the
/// generator ramps down and the stream stops once the ramp has played. A
/// stream that cannot be opened or fails (the sound server went away or
/// stopped answering) is said in Status() and tried again every second, by
/// InputRegain's rules, until the sound system asks for sound again. Output
/// underruns are counted. A child of the main window, which calls
/// StopForClose() before it goes.
class GeneratorOutput : public QObject {
    Q_OBJECT
public:
    /// How long the output plays on after the switch went off: the queued
    /// sound and the 10 ms ramp down, with room to spare.
    static constexpr int StopDelayMs = 400;

    /// \a backend: the output devices; nullptr makes the system's own
    /// (MakeSoundOutput), at the first use.
    explicit GeneratorOutput(QWidget* mainWindow, std::unique_ptr<OutputBackend> backend = nullptr);
    ~GeneratorOutput() override;

    /// Hands \a settings to the generator (checked and clamped, see
    /// CheckSettings) and switches the output as they say. Returns what will
    /// play and what had to change.
    CheckedSettings SetSettings(const GeneratorSettings& settings);
    const GeneratorSettings& Settings() const { return m_settings; }

    /// The output devices, read afresh; \a error says why when they cannot be.
    std::vector<OutputDevice> Devices(std::string* error = nullptr);
    /// Plays on the device \a id (of Devices(); empty: the default) from now
    /// on; a playing output moves there at once.
    void UseDevice(const std::string& id);
    const std::string& Device() const { return m_device; }

    /// Whether a stream plays now (the switch on, or the ramp down playing).
    bool Playing() const;
    /// Underruns of every stream since the program started.
    std::uint64_t Underruns() const;
    /// What went wrong with the output, as sentences for the window; empty
    /// when all is well.
    QString Status() const;

    /// Shows the Generator window (making it the first time), raised.
    void ShowWindow();
    GeneratorWindow* Window() const { return m_window; }

    /// The program ends: the stream stops (within the backend's limits) and
    /// nothing is tried again.
    void StopForClose();

signals:
    /// Something Status(), Playing() or Underruns() tell has changed.
    void Changed();

private:
    OutputBackend& Backend();
    /// Opens a stream on the device when there is none, and starts it.
    void Play();
    /// Stops and closes the stream, keeping its underruns.
    void CloseStream();
    /// The stream could not be opened or started, or failed: \a why.
    void Failed(const QString& why);
    /// After the stream told of a change (on the next turn of the event
    /// loop: the stream is inside its own call then).
    void StreamChanged();
    void Act(const InputRegain::Answer& answer);

    QWidget* m_mainWindow;
    SignalGenerator m_generator;
    GeneratorSettings m_settings;
    std::unique_ptr<OutputBackend> m_backend;
    std::unique_ptr<OutputStream> m_stream; // after the generator: goes first
    std::string m_device;
    InputRegain m_regain;
    QTimer m_retryTimer;
    QTimer m_stopTimer;
    QString m_failure;
    std::uint64_t m_closedUnderruns = 0; // of the streams closed so far
    bool m_closing = false;
    GeneratorWindow* m_window = nullptr;
};
