// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What input and output devices have in common on the command line: the list
// printed for the user and the search by a part of a name.

#include <QString>

#include <cstddef>
#include <vector>

/// The lines of \a devices as --list-inputs and --list-outputs print them:
/// the name, the detail in brackets, the default marked; \a none when there
/// is no device. Device is InputDevice or OutputDevice.
template <typename Device>
QString DeviceListText(const std::vector<Device>& devices, const QString& none)
{
    if (devices.empty())
        return none;
    QString text;
    for (const Device& device : devices) {
        text += QStringLiteral("  ") + QString::fromStdString(device.name);
        if (!device.detail.empty())
            text += QStringLiteral("  (%1)").arg(QString::fromStdString(device.detail));
        if (device.isDefault)
            text += QStringLiteral("  [default]");
        text += QLatin1Char('\n');
    }
    return text;
}

/// The index of the first device whose name contains \a name in any case,
/// else of the first whose id does (a sound server's own names); -1: none.
template <typename Device>
int FindDeviceByName(const std::vector<Device>& devices, const QString& name)
{
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (QString::fromStdString(devices[i].name).contains(name, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (QString::fromStdString(devices[i].id).contains(name, Qt::CaseInsensitive))
            return static_cast<int>(i);
    }
    return -1;
}
