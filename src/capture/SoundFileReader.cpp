// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/SoundFileReader.h"

#include <samplerate.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Frames read from the file at a time.
constexpr std::size_t Chunk = 4096;

// Scales by 32768 and clamps before rounding, as 16 bits end at 32767: 0.5 gives 16384, -1.0 gives
// -32768, and 1.0 would be 32768 but is held at 32767.
std::int16_t ToSample(float value)
{
    return static_cast<std::int16_t>(std::lrint(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
}

} // namespace

SoundFileReader::SoundFileReader() = default;

SoundFileReader::~SoundFileReader()
{
    if (m_converter)
        src_delete(m_converter);
    if (m_file)
        sf_close(m_file);
}

std::string SoundFileReader::open(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "it is not a regular file.";
    SF_INFO format{};
    m_file = sf_open(path.c_str(), SFM_READ, &format);
    // With no handle to ask, libsndfile gives the reason of the last failed open for a null one.
    if (!m_file)
        return sf_strerror(nullptr);
    m_path = path;
    m_fileRate = format.samplerate;
    m_fileChannels = format.channels;
    m_fileFrames = format.frames;
    if (const char* comment = sf_get_string(m_file, SF_STR_COMMENT))
        m_comment = comment;
    if (m_fileChannels < 1 || m_fileRate < 1)
        return "it holds no channels.";
    if (m_fileRate > MaxRate)
        return "its sample rate of " + std::to_string(m_fileRate) + " Hz is above " + std::to_string(MaxRate)
            + " Hz, the highest Ostrel plays.";
    // Output frames per input frame: 22050 Hz gives 2.0, 88200 Hz gives 0.5. libsamplerate takes
    // ratios from 1/256 to 256, so a rate of 100 Hz (ratio 441) is refused below.
    const double ratio = static_cast<double>(Rate) / m_fileRate;
    if (!src_is_valid_ratio(ratio))
        return "its sample rate of " + std::to_string(m_fileRate) + " Hz cannot be converted.";
    // At 44100 Hz m_converter stays null, which refill() takes as the sign to copy. The converter
    // has two channels whatever the file has, because it is fed from m_stereo.
    if (m_fileRate != Rate) {
        int error = 0;
        m_converter = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
        if (!m_converter)
            return std::string("the sample rate converter failed: ") + src_strerror(error);
    }
    // The buffers get their sizes here, at the end, so read() needs an open() that returned an
    // empty text.
    m_in.resize(Chunk * static_cast<std::size_t>(m_fileChannels));
    m_stereo.resize(2 * Chunk);
    // Room for one converted chunk and 64 frames more: at 48000 Hz the ratio is 0.91875, 4096
    // frames make 3763.2, rounded up to 3764, so 3828 frames or 7656 floats. At ratio 1 the 4160
    // frames hold a copied chunk.
    m_out.resize(2 * (static_cast<std::size_t>(std::ceil(Chunk * ratio)) + 64));
    return {};
}

double SoundFileReader::seconds() const
{
    return m_fileRate > 0 ? static_cast<double>(m_fileFrames) / m_fileRate : 0.0;
}

double SoundFileReader::secondsRead() const
{
    // Counts frames taken from the file, not those handed out by read(), so it runs ahead: after a
    // first read of 100 frames at 44100 Hz it already says 4096 / 44100, about 0.09 s.
    return m_fileRate > 0 ? static_cast<double>(m_fileFramesRead) / m_fileRate : 0.0;
}

void SoundFileReader::rewind()
{
    if (!m_file)
        return;
    // A decoder that lost its way in a damaged file may not seek: open the
    // file afresh instead.
    if (sf_seek(m_file, 0, SEEK_SET) != 0) {
        SF_INFO format{};
        // The old handle is closed once the new one is open; if that fails, m_file still holds a
        // handle.
        if (SNDFILE* again = sf_open(m_path.c_str(), SFM_READ, &format)) {
            sf_close(m_file);
            m_file = again;
        }
    }
    // The converter keeps past input for its filter; without the reset the end of the last pass
    // would sound into the new start.
    if (m_converter)
        src_reset(m_converter);
    m_fileFramesRead = 0;
    m_fileEnded = false;
    m_error.clear();
    m_outNext = m_outFrames = 0;
    m_stereoNext = m_stereoFrames = 0;
}

// Makes more converted frames ready; false when the file has nothing more.
bool SoundFileReader::refill()
{
    m_outNext = m_outFrames = 0;
    // The converter may take input and give no frames yet, so it is fed until some come out or the
    // input ends.
    while (m_outFrames == 0) {
        if (m_stereoNext == m_stereoFrames && !m_fileEnded) {
            const sf_count_t got = sf_readf_float(m_file, m_in.data(), static_cast<sf_count_t>(Chunk));
            const std::size_t frames = got > 0 ? static_cast<std::size_t>(got) : 0;
            m_fileFramesRead += static_cast<std::int64_t>(frames);
            // A short chunk marks the end. A file of 8192 frames gives two full chunks, and a
            // third read of 0 frames ends it; the count then equals the header's, so no error is
            // set.
            if (frames < Chunk) {
                m_fileEnded = true;
                // Short of what the header promised: the file is damaged.
                if (m_fileFramesRead < m_fileFrames)
                    m_error = sf_error(m_file) != SF_ERR_NO_ERROR ? sf_strerror(m_file)
                                                                  : "the file ends before its header says.";
            }
            // Mono on both channels; of more channels the first two.
            for (std::size_t i = 0; i < frames; ++i) {
                // Samples are interleaved: with 6 channels, frame 2 starts at m_in[12], and its
                // left and right are m_in[12] and m_in[13].
                m_stereo[2 * i] = m_in[i * static_cast<std::size_t>(m_fileChannels)];
                m_stereo[2 * i + 1] = m_in[i * static_cast<std::size_t>(m_fileChannels) + (m_fileChannels > 1 ? 1 : 0)];
            }
            m_stereoNext = 0;
            m_stereoFrames = frames;
        }
        if (!m_converter) {
            if (m_stereoNext == m_stereoFrames)
                return false;
            std::copy_n(m_stereo.data() + 2 * m_stereoNext, 2 * (m_stereoFrames - m_stereoNext), m_out.data());
            m_outFrames = m_stereoFrames - m_stereoNext;
            m_stereoNext = m_stereoFrames;
            return true;
        }
        SRC_DATA data{};
        data.data_in = m_stereo.data() + 2 * m_stereoNext;
        data.input_frames = static_cast<long>(m_stereoFrames - m_stereoNext);
        data.data_out = m_out.data();
        data.output_frames = static_cast<long>(m_out.size() / 2);
        data.src_ratio = static_cast<double>(Rate) / m_fileRate;
        // The input offered is the whole rest of m_stereo, so this is set from the file's last
        // chunk on and lets the converter give out its tail.
        data.end_of_input = m_fileEnded && m_stereoNext + static_cast<std::size_t>(data.input_frames) == m_stereoFrames;
        if (const int error = src_process(m_converter, &data)) {
            m_error = std::string("the sample rate converter failed: ") + src_strerror(error);
            return false;
        }
        // The converter may use less than it was offered; the rest stays in m_stereo and is
        // offered again before more is read from the file.
        m_stereoNext += static_cast<std::size_t>(data.input_frames_used);
        m_outFrames = static_cast<std::size_t>(data.output_frames_gen);
        // At the end the converter gives what it holds until it has nothing.
        if (m_outFrames == 0 && m_fileEnded && m_stereoNext == m_stereoFrames)
            return false;
    }
    return true;
}

std::size_t SoundFileReader::read(std::int16_t* out, std::size_t frames)
{
    if (!m_file)
        return 0;
    std::size_t written = 0;
    while (written < frames) {
        if (m_outNext == m_outFrames && !refill())
            break;
        // Takes what both sides allow. Asked for 6000 frames at 44100 Hz, it copies 4096, refills
        // and copies 1904; the other 2192 wait in m_out for the next call.
        const std::size_t n = std::min(frames - written, m_outFrames - m_outNext);
        for (std::size_t i = 0; i < 2 * n; ++i)
            out[2 * written + i] = ToSample(m_out[2 * m_outNext + i]);
        m_outNext += n;
        written += n;
    }
    return written;
}
