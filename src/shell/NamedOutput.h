// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound output device chosen by a part of its name, as --output names it.

#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class OutputBackend;
class OutputStream;
struct OutputDevice;

/// The position in \a devices of the first whose name contains \a name, in
/// any case, else of the first whose id does; -1 when none does.
int FindOutputDevice(const std::vector<OutputDevice>& devices, const QString& name);

/// Opens a stopped stream on \a backend's device named by \a name (empty:
/// the default) that keeps \a latency of sound queued; nullptr when it
/// cannot, and \a error says why (for an unknown name, with the devices
/// there are).
std::unique_ptr<OutputStream> OpenNamedOutput(OutputBackend& backend, const QString& name,
                                              std::chrono::milliseconds latency, std::string& error);
