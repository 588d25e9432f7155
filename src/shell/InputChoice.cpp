// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/InputChoice.h"

#include "capture/DemoWaveIn.h"
#include "capture/FileWaveIn.h"
#include "shell/CommandLine.h"

#include <QFile>

InputChoice::InputChoice() = default;

InputChoice::~InputChoice()
{
    if (m_installed)
        SetWaveInBackend(m_previous);
}

QString InputChoice::DeviceList(const std::vector<PortAudioInput>& devices)
{
    if (devices.empty())
        return QStringLiteral("  (no sound input devices found)\n");
    QString text;
    for (const PortAudioInput& device : devices) {
        text += QStringLiteral("  %1  (%2, %3 channels)%4\n")
                    .arg(QString::fromStdString(device.name), QString::fromStdString(device.hostApi))
                    .arg(device.channels)
                    .arg(device.isDefault ? QStringLiteral("  [default]") : QString());
    }
    return text;
}

QString InputChoice::DeviceList(const std::vector<PulseAudioSource>& sources)
{
    if (sources.empty())
        return QStringLiteral("  (no sound input devices found)\n");
    QString text;
    for (const PulseAudioSource& source : sources) {
        text += QStringLiteral("  %1  (%2%3)%4\n")
                    .arg(QString::fromStdString(source.description), QString::fromStdString(source.name),
                         source.isMonitor ? QStringLiteral(", monitor") : QString(),
                         source.isDefault ? QStringLiteral("  [default]") : QString());
    }
    return text;
}

int InputChoice::FindDevice(const std::vector<PulseAudioSource>& sources, const QString& name)
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (QString::fromStdString(sources[i].description).contains(name, Qt::CaseInsensitive)
            || QString::fromStdString(sources[i].name).contains(name, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    return -1;
}

int InputChoice::FindDevice(const std::vector<PortAudioInput>& devices, const QString& name)
{
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (QString::fromStdString(devices[i].name).contains(name, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    return -1;
}

QString InputChoice::Install(const CommandLine& line)
{
    std::unique_ptr<WaveInBackend> backend;
    switch (line.input) {
    case CommandLine::Input::Default:
        return {};
    case CommandLine::Input::Device: {
        if (PulseAudioBackend::serverPresent()) {
            std::string error;
            const std::vector<PulseAudioSource> sources = PulseAudioBackend::sources(&error);
            const int found = FindDevice(sources, line.inputName);
            if (found < 0) {
                QString message = QStringLiteral("No sound input device has \"%1\" in its name.").arg(line.inputName);
                if (!error.empty())
                    message += QStringLiteral(" PulseAudio: %1").arg(QString::fromStdString(error));
                return message + QStringLiteral("\nThe input devices are:\n") + DeviceList(sources);
            }
            // Chosen by the server's name, which stays the same across starts.
            auto pulse = std::make_unique<PulseAudioBackend>();
            pulse->setSource(sources[found].name);
            backend = std::move(pulse);
            break;
        }
        std::string error;
        const std::vector<PortAudioInput> devices = PortAudioBackend::inputDevices(&error);
        const int found = FindDevice(devices, line.inputName);
        if (found < 0) {
            QString message = QStringLiteral("No sound input device has \"%1\" in its name.").arg(line.inputName);
            if (!error.empty())
                message += QStringLiteral(" PortAudio: %1").arg(QString::fromStdString(error));
            return message + QStringLiteral("\nThe input devices are:\n") + DeviceList(devices);
        }
        // PortAudio numbers its devices the same way at every start.
        auto portAudio = std::make_unique<PortAudioBackend>();
        portAudio->setInputDevice(devices[found].index);
        backend = std::move(portAudio);
        break;
    }
    case CommandLine::Input::File: {
        auto file = std::make_unique<FileWaveIn>();
        // The name's own bytes when known: a name that is not valid text
        // would not survive a round trip through QString.
        const std::string name =
            line.playFileBytes.empty() ? QFile::encodeName(line.playFile).toStdString() : line.playFileBytes;
        const std::string error = file->load(name);
        if (!error.empty())
            return QString::fromStdString(error);
        backend = std::move(file);
        break;
    }
    case CommandLine::Input::Demo:
        backend = std::make_unique<DemoWaveIn>();
        m_demo = true;
        break;
    }
    m_backend = std::move(backend);
    m_previous = SetWaveInBackend(m_backend.get());
    m_installed = true;
    return {};
}
