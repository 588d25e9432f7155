// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/InputChoice.h"

#include "capture/DemoWaveIn.h"
#include "capture/FileWaveIn.h"
#include "recording/RecordingComment.h"
#include "shell/CommandLine.h"
#include "shell/DeviceListing.h"

#include <QFile>

// Each way of choosing an input, from the command line or from a menu, ends in the private
// Install, which hands one backend to SetWaveInBackend. The sound devices share a single backend,
// passed in or made here, while the sound file and the built-in signal are objects owned by this
// class. The first installation remembers the backend it replaced, and the destructor puts that
// one back. A choice that fails returns its message before Install is reached, so the input in use
// stays as it was.
InputChoice::InputChoice(WaveInBackend* devices)
    : m_ownDevices(devices ? nullptr : MakeSoundInputBackend()), m_devices(devices ? devices : m_ownDevices.get())
{
}

InputChoice::~InputChoice()
{
    // Members are destroyed after this body, so the file and the signal still exist while the
    // backend is switched back.
    if (m_installed)
        SetWaveInBackend(m_previous);
}

QString InputChoice::DeviceList(const std::vector<InputDevice>& devices)
{
    return DeviceListText(devices, QStringLiteral("  (no sound input devices found)\n"));
}

int InputChoice::FindDevice(const std::vector<InputDevice>& devices, const QString& name)
{
    return FindDeviceByName(devices, name);
}

void InputChoice::Install(WaveInBackend* backend, Kind kind)
{
    WaveInBackend* replaced = SetWaveInBackend(backend);
    // Only the first replaced backend comes from outside. After device, signal and file in turn,
    // m_previous is still what stood before the device; a later one would belong to this object
    // and die with it.
    if (!m_installed) {
        m_previous = replaced;
        m_installed = true;
    }
    m_kind = kind;
}

QString InputChoice::Install(const CommandLine& line)
{
    switch (line.input) {
    case CommandLine::Input::Default:
        UseDevice({});
        return {};
    case CommandLine::Input::Device: {
        std::string error;
        const std::vector<InputDevice> devices = Devices(&error);
        const int found = FindDevice(devices, line.inputName);
        if (found < 0) {
            QString message = QStringLiteral("No sound input device has \"%1\" in its name.").arg(line.inputName);
            if (!error.empty())
                message += QStringLiteral(" The devices cannot be listed: %1").arg(QString::fromStdString(error));
            return message + QStringLiteral("\nThe input devices are:\n") + DeviceList(devices);
        }
        UseDevice(devices[static_cast<std::size_t>(found)].id);
        return {};
    }
    case CommandLine::Input::File: {
        // The name's own bytes when known: a name that is not valid text
        // would not survive a round trip through QString.
        const std::string name =
            line.playFileBytes.empty() ? QFile::encodeName(line.playFile).toStdString() : line.playFileBytes;
        return UseFile(name);
    }
    case CommandLine::Input::Demo:
        UseDemo();
        return {};
    }
    return {};
}

std::vector<InputDevice> InputChoice::Devices(std::string* error)
{
    return m_devices->inputDevices(error);
}

void InputChoice::UseDevice(const std::string& id)
{
    m_devices->chooseInputDevice(id);
    Install(m_devices, Kind::Device);
}

QString InputChoice::UseFile(const std::string& path)
{
    auto file = std::make_unique<FileWaveIn>();
    // A load that fails drops only the new object: m_file and m_kind are untouched.
    if (const std::string error = file->load(path); !error.empty())
        return QString::fromStdString(error);
    Install(file.get(), Kind::File);
    // The stream of the file played until now is still open, and is closed
    // through the backend that opened it: that one stays until the next file.
    m_previousFile = std::move(m_file);
    // With files A, B and C played in turn, C's arrival destroys A and keeps B.
    m_file = std::move(file);
    return {};
}

void InputChoice::UseDemo()
{
    if (!m_demo)
        m_demo = std::make_unique<DemoWaveIn>();
    Install(m_demo.get(), Kind::Demo);
}

std::string InputChoice::CurrentDevice() const
{
    return m_devices->chosenInputDevice();
}

std::optional<double> InputChoice::OwnFactor() const
{
    if (m_kind == Kind::Demo)
        return 1.0;
    // m_file outlives a change to a device or the signal, so the kind is tested too.
    if (m_kind == Kind::File && m_file)
        return FactorInRecordingComment(m_file->comment());
    return std::nullopt;
}

std::string InputChoice::CurrentFile() const
{
    return m_file ? m_file->path() : std::string();
}
