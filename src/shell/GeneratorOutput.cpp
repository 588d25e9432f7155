// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/GeneratorOutput.h"

#include "shell/GeneratorWindow.h"

#include <QWidget>

// Turns changes of settings and device, timer ticks and the stream's notices into opening,
// starting and closing one stream that plays m_generator. The events are told to m_regain, and Act
// carries out its answers: stop or start the retry timer, or reopen at once. Failures to open, to
// start or while playing meet in Failed, which drops the stream before it asks for the next
// attempt. Once StopForClose has set m_closing, new settings are still stored but no longer open a
// stream.
GeneratorOutput::GeneratorOutput(QWidget* mainWindow, std::unique_ptr<OutputBackend> backend)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_backend(std::move(backend))
{
    setObjectName(QStringLiteral("GeneratorOutput"));
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(1000);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { Act(m_regain.RetryDue()); });
    m_stopTimer.setSingleShot(true);
    m_stopTimer.setInterval(StopDelayMs);
    connect(&m_stopTimer, &QTimer::timeout, this, [this] {
        CloseStream();
        emit Changed();
    });
}

GeneratorOutput::~GeneratorOutput()
{
    // The stream goes before the generator it renders.
    m_stream.reset();
}

OutputBackend& GeneratorOutput::Backend()
{
    if (!m_backend)
        m_backend = MakeSoundOutput();
    return *m_backend;
}

CheckedSettings GeneratorOutput::SetSettings(const GeneratorSettings& settings)
{
    // Read before m_settings is replaced: only a change of the switch opens or stops the stream,
    // while other changes just reach the running generator.
    const bool wasOn = m_settings.outputOn;
    CheckedSettings checked = m_generator.setSettings(settings);
    m_settings = checked.settings;
    if (m_closing)
        return checked;
    if (m_settings.outputOn && !wasOn) {
        // Switched on again within StopDelayMs, the stream is still open: the pending close is
        // cancelled and Play finds it playing.
        m_stopTimer.stop();
        Act(m_regain.CaptureBegun());
        Play();
        emit Changed();
    } else if (!m_settings.outputOn && wasOn) {
        // The generator ramps down first; the stream stops once that played.
        Act(m_regain.Closing());
        m_failure.clear();
        // Without a playing stream there is no ramp to wait for, so it closes at once.
        if (m_stream && m_stream->playing())
            m_stopTimer.start();
        else
            CloseStream();
        emit Changed();
    }
    return checked;
}

std::vector<OutputDevice> GeneratorOutput::Devices(std::string* error)
{
    return Backend().outputDevices(error);
}

void GeneratorOutput::UseDevice(const std::string& id)
{
    // The same device chosen again while no stream is open goes on, which makes it an immediate
    // new attempt when the switch is on.
    if (id == m_device && m_stream)
        return;
    m_device = id;
    m_stopTimer.stop();
    CloseStream();
    if (m_settings.outputOn && !m_closing) {
        Act(m_regain.InputChanged());
        m_failure.clear();
        Play();
    }
    emit Changed();
}

bool GeneratorOutput::Playing() const
{
    return m_stream && m_stream->playing();
}

std::uint64_t GeneratorOutput::Underruns() const
{
    // With 3 underruns in closed streams and 2 in the open one this gives 5; CloseStream moves a
    // stream's count over as it drops it, so none counts twice.
    return m_closedUnderruns + (m_stream ? m_stream->underruns() : 0);
}

QString GeneratorOutput::Status() const
{
    QString status = m_failure;
    if (!status.isEmpty() && m_regain.Retrying())
        status += QStringLiteral(" Trying again every second.");
    if (const std::uint64_t underruns = Underruns(); underruns > 0) {
        if (!status.isEmpty())
            status += QLatin1Char('\n');
        status += underruns == 1 ? QStringLiteral("Output underrun: the sound went silent (once).")
                                 : QStringLiteral("Output underrun: the sound went silent (%1 times).").arg(underruns);
    }
    return status;
}

void GeneratorOutput::Play()
{
    if (!m_stream) {
        std::string error;
        m_stream = Backend().open(m_device, error);
        if (!m_stream) {
            Failed(QStringLiteral("The sound output cannot be opened: %1.").arg(QString::fromStdString(error)));
            return;
        }
        m_stream->setOnChange([this] { QMetaObject::invokeMethod(this, &GeneratorOutput::StreamChanged, Qt::QueuedConnection); });
    }
    if (m_stream->playing())
        return;
    if (const std::string why = m_stream->start(m_generator); !why.empty())
        Failed(QStringLiteral("The sound output cannot be started: %1.").arg(QString::fromStdString(why)));
}

void GeneratorOutput::CloseStream()
{
    if (!m_stream)
        return;
    m_stream->stop();
    m_closedUnderruns += m_stream->underruns();
    m_stream.reset();
}

void GeneratorOutput::Failed(const QString& why)
{
    m_failure = why;
    CloseStream();
    Act(m_regain.Failed(true));
    emit Changed();
}

void GeneratorOutput::StreamChanged()
{
    // The notice was queued, so its stream may have been closed in the meantime.
    if (!m_stream)
        return;
    if (!m_stream->failure().empty()) {
        Failed(QString::fromStdString(m_stream->failure()));
        return;
    }
    // A started stream is not yet proof of recovery: the failure text stays until sound was really
    // asked for.
    if (m_stream->heard() && m_regain.Retrying()) {
        m_failure.clear();
        Act(m_regain.LiveBuffer());
    }
    emit Changed();
}

void GeneratorOutput::Act(const InputRegain::Answer& answer)
{
    if (answer.cancelRetry)
        m_retryTimer.stop();
    if (answer.queueRetry)
        m_retryTimer.start();
    // Play can fail and come back into Act through Failed, which then carries the answer for the
    // next attempt.
    if (answer.retryNow && !m_closing) {
        CloseStream();
        Play();
        emit Changed();
    }
}

void GeneratorOutput::ShowWindow()
{
    if (!m_window)
        m_window = new GeneratorWindow(*this, m_mainWindow);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void GeneratorOutput::StopForClose()
{
    // Set first, so that no answer carried out from here on can reopen the stream.
    m_closing = true;
    Act(m_regain.Closing());
    m_retryTimer.stop();
    m_stopTimer.stop();
    CloseStream();
}
