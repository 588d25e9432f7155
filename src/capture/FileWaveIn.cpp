// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/FileWaveIn.h"

#include "capture/PacedStream.h"
#include "capture/SoundFileReader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A file shorter than this is read whole when it is opened and looped from
// memory: rewinding a file at every one of its frames would keep the
// window thread busy.
constexpr std::size_t ShortFileFrames = 44100;
// What is held is the file repeated to at least this length, so that a tick
// copies it in a few pieces.
constexpr std::size_t ShortestLoop = 4410;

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
        holdIfShort();
    }

protected:
    void render(std::int16_t* out, std::size_t frames) override
    {
        if (!m_held.empty()) {
            renderHeld(out, frames);
            return;
        }
        bool justRewound = false;
        while (frames > 0) {
            const std::size_t n = m_reader->read(out, frames);
            out += 2 * n;
            frames -= n;
            if (frames == 0)
                break;
            // The end of the file, or of what can be read of it.
            reportDamage();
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
    // Reads a file the header says is short whole, and keeps it repeated to
    // ShortestLoop frames or more; one longer than its header says is
    // played from the file after all.
    void holdIfShort()
    {
        if (m_reader->seconds() * FileWaveIn::Rate >= static_cast<double>(ShortFileFrames))
            return;
        std::vector<std::int16_t> sound(2 * ShortFileFrames);
        const std::size_t frames = m_reader->read(sound.data(), ShortFileFrames);
        if (frames == ShortFileFrames) {
            m_reader->rewind();
            return;
        }
        if (frames == 0) {
            // Nothing readable at all: silence.
            m_held.assign(2 * ShortestLoop, 0);
            return;
        }
        const std::size_t copies = (ShortestLoop + frames - 1) / frames;
        m_held.reserve(2 * frames * copies);
        for (std::size_t k = 0; k < copies; ++k)
            m_held.insert(m_held.end(), sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    }

    void renderHeld(std::int16_t* out, std::size_t frames)
    {
        reportDamage();
        const std::size_t loop = m_held.size() / 2;
        while (frames > 0) {
            const std::size_t n = std::min(frames, loop - m_heldNext);
            std::copy_n(m_held.data() + 2 * m_heldNext, 2 * n, out);
            out += 2 * n;
            frames -= n;
            m_heldNext = (m_heldNext + n) % loop;
        }
    }

    // Tells the window, once, where a damaged file stops.
    void reportDamage()
    {
        if (m_reader->error().empty() || m_damageReported)
            return;
        m_damageReported = true;
        postWarning("The sound file \"" + m_path + "\" cannot be read past " + Seconds(m_reader->secondsRead())
                    + " of " + Seconds(m_reader->seconds()) + ": " + m_reader->error() + " It is played up to there.");
    }

    std::unique_ptr<SoundFileReader> m_reader;
    std::string m_path;
    bool m_damageReported = false;
    std::vector<std::int16_t> m_held; // a short file, repeated; empty for a file played as it is read
    std::size_t m_heldNext = 0;       // its next frame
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
