// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A counting ramp whose every frame is unique, for tests of recordings: a
// 32-bit frame counter split over the two channels (CH1 its low 16 bits, CH2
// its high 16 bits), and the check of a sound file that it holds one
// unbroken run of it.

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

/// Writes \a frames frames of the ramp from the count \a first to \a out.
inline void FillRamp(std::int16_t* out, std::uint32_t first, std::size_t frames)
{
    for (std::size_t n = 0; n < frames; ++n) {
        const std::uint32_t count = first + static_cast<std::uint32_t>(n);
        out[2 * n] = static_cast<std::int16_t>(count & 0xFFFF);
        out[2 * n + 1] = static_cast<std::int16_t>(count >> 16);
    }
}

inline std::vector<std::int16_t> RampBuffer(std::uint32_t first, std::size_t frames)
{
    std::vector<std::int16_t> samples(2 * frames);
    FillRamp(samples.data(), first, frames);
    return samples;
}

/// What a sound file holds, read through libsndfile, seen as the ramp.
struct RampFile {
    bool opened = false;
    int format = 0;
    int rate = 0;
    int channels = 0;
    std::int64_t headerFrames = 0; ///< as the header says
    std::uint64_t frames = 0;      ///< as could be read
    std::string comment;
    std::string readError;         ///< what libsndfile said at the end; "No Error." when nothing
    std::uint32_t first = 0;       ///< the count of the first frame
    std::uint64_t breaks = 0;      ///< frames that do not follow the one before
};

/// Reads the file at \a path as the ramp. With \a period, the ramp counts
/// modulo it (a looped file of that many frames): after period - 1 comes 0.
inline RampFile ReadRampFile(const std::string& path, std::uint32_t period = 0)
{
    RampFile seen;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return seen;
    seen.opened = true;
    seen.format = info.format;
    seen.rate = info.samplerate;
    seen.channels = info.channels;
    seen.headerFrames = info.frames;
    if (const char* comment = sf_get_string(file, SF_STR_COMMENT))
        seen.comment = comment;
    std::vector<std::int16_t> piece(2 * 65536);
    std::uint32_t expected = 0;
    for (;;) {
        const sf_count_t n = sf_readf_short(file, piece.data(), 65536);
        if (n <= 0)
            break;
        for (sf_count_t i = 0; i < n; ++i) {
            const std::uint32_t count = static_cast<std::uint16_t>(piece[2 * i])
                | static_cast<std::uint32_t>(static_cast<std::uint16_t>(piece[2 * i + 1])) << 16;
            if (seen.frames == 0 && i == 0)
                seen.first = count;
            else if (count != expected)
                ++seen.breaks;
            expected = period != 0 && count + 1 == period ? 0 : count + 1;
        }
        seen.frames += static_cast<std::uint64_t>(n);
    }
    seen.readError = sf_strerror(file);
    sf_close(file);
    return seen;
}
