// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/OutputChoice.h"

#include "shell/DeviceListing.h"

// Resolves a device name to an id for the command line, leaving the list layout and the matching
// to shared helpers. In Resolve an empty return text means success.
QString OutputChoice::DeviceList(const std::vector<OutputDevice>& devices)
{
    return DeviceListText(devices, QStringLiteral("  (no sound output devices found)\n"));
}

int OutputChoice::FindDevice(const std::vector<OutputDevice>& devices, const QString& name)
{
    return FindDeviceByName(devices, name);
}

QString OutputChoice::Resolve(OutputBackend& backend, const QString& name, std::string& id)
{
    // Cleared first, so a failed search leaves no earlier id behind. An empty id alone therefore
    // does not tell the default from a failure; the returned text does.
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
