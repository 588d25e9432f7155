// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound output device as the command line names it, and the list
// --list-outputs prints.

#include "capture/OutputBackend.h"

#include <QString>

#include <string>
#include <vector>

/// Finding and listing output devices by what the user reads of them.
class OutputChoice {
public:
    /// The lines of --list-outputs, one device a line, the default marked.
    static QString DeviceList(const std::vector<OutputDevice>& devices);
    /// The position in \a devices of the first whose name contains \a name,
    /// in any case, else of the first whose id does; -1 when none does.
    static int FindDevice(const std::vector<OutputDevice>& devices, const QString& name);
    /// The id of the first device of \a backend that --output \a name names
    /// (an empty \a name: the default output, "" without asking the backend).
    /// Returns an empty text, or the message for the user, with the list of
    /// devices, when none has that name.
    static QString Resolve(OutputBackend& backend, const QString& name, std::string& id);
};
