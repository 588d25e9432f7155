// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/NamedOutput.h"

#include "capture/OutputBackend.h"

// Turns part of a device name into an open stream, or into a message for the user. The search
// makes two full passes, so a name match on a later device beats an id match on an earlier one. An
// empty name would match the first device, which is why OpenNamedOutput tests for it before
// searching.
int FindOutputDevice(const std::vector<OutputDevice>& devices, const QString& name)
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

std::unique_ptr<OutputStream> OpenNamedOutput(OutputBackend& backend, const QString& name,
                                              std::chrono::milliseconds latency, std::string& error)
{
    // Stays empty when no name was given, and the backend is then asked to open the empty id.
    std::string id;
    if (!name.isEmpty()) {
        std::string listError;
        const std::vector<OutputDevice> devices = backend.outputDevices(&listError);
        const int found = FindOutputDevice(devices, name);
        if (found < 0) {
            error = "No sound output device has \"" + name.toStdString() + "\" in its name.";
            // A listing error is reported first, since an empty list then does not show that there
            // are no devices.
            if (!listError.empty())
                error += " The devices cannot be listed: " + listError;
            else if (devices.empty())
                error += " There is none.";
            else {
                error += " The output devices are:";
                for (const OutputDevice& device : devices)
                    error += "\n  " + device.name;
            }
            return nullptr;
        }
        id = devices[static_cast<std::size_t>(found)].id;
    }
    std::unique_ptr<OutputStream> stream = backend.open(id, error, latency);
    // Ensures that a null result comes with a reason even if the backend gave none.
    if (!stream && error.empty())
        error = "The sound output cannot be opened.";
    return stream;
}
