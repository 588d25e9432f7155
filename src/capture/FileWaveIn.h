// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound file as the input device: what the scope shows is the file, played
// in real time and looped.

#include "capture/WaveInBackend.h"

#include <string>

/// A capture backend with one device that plays a sound file, read a piece
/// at a time as it plays (see SoundFileReader): any format libsndfile reads,
/// at 44100 Hz stereo whatever the file's rate and channels. A file that
/// cannot be read to its end is played up to there, and the window is told.
class FileWaveIn : public WaveInBackend {
public:
    static constexpr int Rate = 44100;
    /// Longer files are refused.
    static constexpr int MaxSeconds = 3600;

    FileWaveIn();
    ~FileWaveIn() override;

    /// Checks that the file at \a path (the bytes of its name) can be played
    /// and takes it as the input. Returns an empty text when it was taken,
    /// else a sentence saying why it was refused; a refusal keeps the file
    /// taken before. Reads only the file's header.
    std::string load(const std::string& path);

    /// The file taken, or an empty name before load.
    const std::string& path() const { return m_path; }
    /// The comment of the file taken, as its header holds it; empty when none.
    const std::string& comment() const { return m_comment; }

    /// One device once a file is loaded, none before.
    UINT deviceCount() override;
    /// Opens the device (0 or WAVE_MAPPER) for 44100 Hz stereo 16-bit; any
    /// other format gives WAVERR_BADFORMAT, a file gone since load
    /// MMSYSERR_NODRIVER.
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                       MMRESULT& error) override;

private:
    std::string m_path;
    std::string m_comment;
};
