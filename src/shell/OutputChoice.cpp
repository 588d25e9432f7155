// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/OutputChoice.h"

QString OutputChoice::DeviceList(const std::vector<OutputDevice>& devices)
{
    if (devices.empty())
        return QStringLiteral("  (no sound output devices found)\n");
    QString text;
    for (const OutputDevice& device : devices) {
        text += QStringLiteral("  ") + QString::fromStdString(device.name);
        if (!device.detail.empty())
            text += QStringLiteral("  (%1)").arg(QString::fromStdString(device.detail));
        if (device.isDefault)
            text += QStringLiteral("  [default]");
        text += QLatin1Char('\n');
    }
    return text;
}

int OutputChoice::FindDevice(const std::vector<OutputDevice>& devices, const QString& name)
{
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (QString::fromStdString(devices[i].name).contains(name, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    // A sound server's sinks are also known by the server's own names.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (QString::fromStdString(devices[i].id).contains(name, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    return -1;
}

QString OutputChoice::Resolve(OutputBackend& backend, const QString& name, std::string& id)
{
    id.clear();
    if (name.isEmpty())
        return {};
    std::string error;
    const std::vector<OutputDevice> devices = backend.outputDevices(&error);
    const int found = FindDevice(devices, name);
    if (found >= 0) {
        id = devices[static_cast<std::size_t>(found)].id;
        return {};
    }
    QString message = QStringLiteral("No sound output device has \"%1\" in its name.").arg(name);
    if (!error.empty())
        message += QStringLiteral(" The devices cannot be listed: %1").arg(QString::fromStdString(error));
    return message + QStringLiteral("\nThe output devices are:\n") + DeviceList(devices);
}
