// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/FileWaveIn.h"

#include "capture/PacedStream.h"
#include "capture/SoundFileReader.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

/// Plays a sound file from its start, again and again.
class FileStream : public PacedStream {
public:
    FileStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance,
               std::unique_ptr<SoundFileReader> reader, std::string path)
        : PacedStream(callbackWindow, format, instance), m_reader(std::move(reader)), m_path(std::move(path))
    {
    }

protected:
    void render(std::int16_t* out, std::size_t frames) override
    {
        bool justRewound = false;
        while (frames > 0) {
            const std::size_t n = m_reader->read(out, frames);
            out += 2 * n;
            frames -= n;
            if (frames == 0)
                break;
            // The end of the file, or of what can be read of it.
            if (!m_reader->error().empty() && !m_damageReported) {
                m_damageReported = true;
                postWarning("The sound file \"" + m_path + "\" cannot be read past "
                            + Seconds(m_reader->secondsRead()) + " of " + Seconds(m_reader->seconds()) + ": "
                            + m_reader->error() + " It is played up to there.");
            }
            if (n == 0 && justRewound) {
                // Nothing readable at all: silence rather than a loop for ever.
                std::fill_n(out, 2 * frames, std::int16_t{0});
                break;
            }
            m_reader->rewind();
            justRewound = true;
        }
    }

private:
    std::unique_ptr<SoundFileReader> m_reader;
    std::string m_path;
    bool m_damageReported = false;
};

} // namespace

FileWaveIn::FileWaveIn() = default;

FileWaveIn::~FileWaveIn() = default;

std::string FileWaveIn::load(const std::string& path)
{
    const std::string refused = "Cannot play the sound file \"" + path + "\": ";
    SoundFileReader reader;
    if (const std::string failure = reader.open(path); !failure.empty())
        return refused + failure;
    if (reader.seconds() >= MaxSeconds)
        return refused + "it is longer than an hour.";
    std::int16_t first[2];
    if (reader.read(first, 1) == 0)
        return refused + (reader.error().empty() ? std::string("it holds no sound.") : reader.error());
    m_path = path;
    m_comment = reader.comment();
    return {};
}

UINT FileWaveIn::deviceCount()
{
    return m_path.empty() ? 0 : 1;
}

WaveInStream* FileWaveIn::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                               MMRESULT& error)
{
    if (m_path.empty() || (deviceId != 0 && deviceId != WAVE_MAPPER)) {
        error = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    if (!PacedStream::AcceptsFormat(format)) {
        error = WAVERR_BADFORMAT;
        return nullptr;
    }
    auto reader = std::make_unique<SoundFileReader>();
    if (!reader->open(m_path).empty()) {
        error = MMSYSERR_NODRIVER;
        return nullptr;
    }
    return new FileStream(callbackWindow, format, instance, std::move(reader), m_path);
}
