// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The input a session records from, as the command line chose it.

#include "capture/PortAudioWaveIn.h"
#include "capture/PulseAudioWaveIn.h"

#include <QString>

#include <memory>
#include <vector>

struct CommandLine;
class WaveInBackend;

/// Installs the capture backend the command line asks for (a chosen sound
/// input, a sound file, the built-in signal) for the life of the object;
/// without such an option it installs nothing and the default input is used.
/// A sound input is chosen among the PulseAudio server's sources when a
/// server is there, else among PortAudio's devices.
class InputChoice {
public:
    InputChoice();
    ~InputChoice();
    InputChoice(const InputChoice&) = delete;
    InputChoice& operator=(const InputChoice&) = delete;

    /// Sets up the input \a line names. Returns an empty text on success,
    /// else the message for the user (an unknown device with the list of
    /// devices, a file that cannot be played); then nothing is installed.
    QString Install(const CommandLine& line);

    /// True when the session shows the built-in signal.
    bool IsDemo() const { return m_demo; }

    /// The lines of --list-inputs, one device a line, the default marked.
    static QString DeviceList(const std::vector<PortAudioInput>& devices);
    /// The same for the sources of a PulseAudio server: description, then
    /// the server's name.
    static QString DeviceList(const std::vector<PulseAudioSource>& sources);
    /// The position in \a devices of the first whose name contains \a name,
    /// in any case; -1 when none does.
    static int FindDevice(const std::vector<PortAudioInput>& devices, const QString& name);
    /// The position in \a sources of the first whose description or name
    /// contains \a name, in any case; -1 when none does.
    static int FindDevice(const std::vector<PulseAudioSource>& sources, const QString& name);

private:
    std::unique_ptr<WaveInBackend> m_backend;
    WaveInBackend* m_previous = nullptr;
    bool m_installed = false;
    bool m_demo = false;
};
