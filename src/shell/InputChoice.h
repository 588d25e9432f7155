// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The input a session records from, as the command line chose it and as the
// Input menu changes it.

#include "capture/WaveInBackend.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CommandLine;
class DemoWaveIn;
class FileWaveIn;

/// The input a session records from: a sound input device (the system's
/// default or one chosen), a sound file or the built-in signal. It installs
/// the backend of the input in use for its own life and changes it when
/// asked; the window stops its recorder before a change and opens it again
/// after it.
class InputChoice {
public:
    enum class Kind { Device, File, Demo };

    /// \a devices: the backend of the sound input devices; nullptr makes the
    /// system's own (MakeSoundInputBackend).
    explicit InputChoice(WaveInBackend* devices = nullptr);
    ~InputChoice();
    InputChoice(const InputChoice&) = delete;
    InputChoice& operator=(const InputChoice&) = delete;

    /// Sets up the input \a line names: the default device, a device by its
    /// name, a sound file, the built-in signal. Returns an empty text on
    /// success, else the message for the user (an unknown device with the
    /// list of devices, a file that cannot be played); then nothing is
    /// installed.
    QString Install(const CommandLine& line);

    /// The sound input devices, read afresh; \a error (if given) says why
    /// when they cannot be read.
    std::vector<InputDevice> Devices(std::string* error = nullptr);
    /// Records from the device \a id from now on ("" for the default).
    void UseDevice(const std::string& id);
    /// Plays the sound file at \a path (the bytes of its name) from now on.
    /// Returns an empty text, or why it cannot be played: then the input
    /// stays what it was.
    QString UseFile(const std::string& path);
    /// Shows the built-in signal from now on.
    void UseDemo();

    Kind Current() const { return m_kind; }
    /// True when the session shows the built-in signal.
    bool IsDemo() const { return m_kind == Kind::Demo; }
    /// The factor the input in use brings with it: 1 for the built-in
    /// signal, the one in its comment for a recording made by Ostrel; none
    /// for the others, which work at the session's factor.
    std::optional<double> OwnFactor() const;
    /// The device in use (empty: the default); meaningful for Kind::Device.
    std::string CurrentDevice() const;
    /// The sound file in use; meaningful for Kind::File.
    std::string CurrentFile() const;

    /// The lines of --list-inputs, one device a line, the default marked.
    static QString DeviceList(const std::vector<InputDevice>& devices);
    /// The position in \a devices of the first whose name contains \a name,
    /// in any case, else of the first whose id does; -1 when none does.
    static int FindDevice(const std::vector<InputDevice>& devices, const QString& name);

private:
    void Install(WaveInBackend* backend, Kind kind);

    std::unique_ptr<WaveInBackend> m_ownDevices;
    WaveInBackend* m_devices;
    std::unique_ptr<FileWaveIn> m_file;
    std::unique_ptr<FileWaveIn> m_previousFile;
    std::unique_ptr<DemoWaveIn> m_demo;
    Kind m_kind = Kind::Device;
    WaveInBackend* m_previous = nullptr;
    bool m_installed = false;
};
