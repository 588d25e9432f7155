// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording's sound file: 44100 Hz, two channels of 16 bits, as WAV or
// FLAC, written with libsndfile.

#include "recording/RecordingFileType.h"
#include "recording/RecordingSink.h"

#include <cstdint>
#include <memory>
#include <string>

struct sf_private_tag;

/// Writes frames to a new sound file with a comment. A write that fails (a
/// full disk, a file too large) ends the writing; the close then cuts the
/// file after its last whole frame, so that it is valid and holds what was
/// written. A WAV file's header is brought up to date every second, so that
/// a program that is killed leaves a file that reads up to a second before.
class SoundFileWriter final : public RecordingSink {
public:
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;
    /// Most frames a WAV file holds: its sizes are of 32 bits (4 GB, some
    /// 6 h 45 min). FLAC counts in 36 bits (over 400 days).
    static constexpr std::uint64_t WavFrameLimit = (0xFFFFFFFFull - 65536) / 4;
    static constexpr std::uint64_t FlacFrameLimit = (1ull << 36) - 1;

    /// Creates the file at \a path (the bytes of its name; a link there is
    /// written through) as \a type with \a comment (if any); a file there is
    /// replaced. Refuses what is not a regular file without waiting on it
    /// (a FIFO, a device). \a frameLimit (0: the type's own) is the most it
    /// writes before a write fails. Returns nullptr and sets \a error to a
    /// sentence's end saying why when it cannot.
    static std::unique_ptr<SoundFileWriter> create(const std::string& path, RecordingFileType type,
                                                   const std::string& comment, std::string& error,
                                                   std::uint64_t frameLimit = 0);
    ~SoundFileWriter() override;
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    std::string write(const std::int16_t* interleaved, std::size_t frames) override;
    std::string close() override;

    /// Frames written so far.
    std::uint64_t frames() const { return m_frames; }

private:
    SoundFileWriter(int fd, sf_private_tag* file, RecordingFileType type, std::uint64_t frameLimit);

    int m_fd;
    sf_private_tag* m_file;
    RecordingFileType m_type;
    std::uint64_t m_frameLimit;
    std::uint64_t m_frames = 0;
    std::uint64_t m_framesAtHeader = 0;
    bool m_failed = false;
};
