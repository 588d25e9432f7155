// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound file as the input device: what the scope shows is the file, played
// in real time and looped.

#include "capture/WaveInBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A capture backend with one device that plays a sound file. The whole
/// file is read by load(): any format libsndfile reads (WAV, FLAC, Ogg
/// Vorbis, ...), converted to 44100 Hz when its rate differs, mono played on
/// both channels, of more channels the first two, as 16-bit samples.
class FileWaveIn : public WaveInBackend {
public:
    static constexpr int Rate = 44100;
    /// Longer files are refused: an hour of sound already takes 635 MB.
    static constexpr int MaxSeconds = 3600;

    FileWaveIn();
    ~FileWaveIn() override;

    /// Reads the file at \a path (a local file name). Returns an empty text
    /// when it was loaded, else a sentence saying why it was refused; a
    /// refusal keeps the sound loaded before.
    std::string load(const std::string& path);

    /// The loaded sound: interleaved stereo 16-bit at 44100 Hz (empty before load).
    const std::vector<std::int16_t>& samples() const;
    std::size_t frameCount() const { return samples().size() / 2; }

    /// One device once a file is loaded, none before.
    UINT deviceCount() override;
    /// Opens the device (0 or WAVE_MAPPER) for 44100 Hz stereo 16-bit; any
    /// other format gives WAVERR_BADFORMAT.
    WaveInStream* open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                       MMRESULT& error) override;

private:
    // Shared with the open streams, so that they never outlive their sound.
    std::shared_ptr<const std::vector<std::int16_t>> m_samples;
};
