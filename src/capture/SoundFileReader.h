// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound file read a piece at a time as the scope's input: 44100 Hz, two
// channels of 16 bits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;
struct SRC_STATE_tag;

/// Reads any file libsndfile reads (WAV, FLAC, Ogg Vorbis, ...) from its
/// start, converted to 44100 Hz when its rate differs, a mono file on both
/// channels, of more channels the first two. Only a few thousand frames are
/// held at a time, however long the file.
class SoundFileReader {
public:
    static constexpr int Rate = 44100;
    /// The highest sample rate taken: converting more would keep the window
    /// thread busy.
    static constexpr int MaxRate = 384000;

    SoundFileReader();
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    /// Opens the file \a path (the bytes of its name, passed on unchanged).
    /// Refuses what is not a regular file without opening it (a FIFO would
    /// wait for a writer for ever), and a sample rate above MaxRate. Returns
    /// an empty text, or why it cannot be read.
    std::string open(const std::string& path);

    /// Writes up to \a frames frames, interleaved stereo, to \a out and
    /// returns how many it wrote: fewer only at the end of the file, or
    /// where the file cannot be read further (then error() says why).
    std::size_t read(std::int16_t* out, std::size_t frames);

    /// Goes back to the start of the file.
    void rewind();

    /// Why the file could not be read to its end; empty when it could.
    const std::string& error() const { return m_error; }
    /// Seconds of the file read so far since the start.
    double secondsRead() const;
    /// Seconds the file lasts, as its header says.
    double seconds() const;
    /// The file's comment (its text as libsndfile reads it), empty when it has none.
    const std::string& comment() const { return m_comment; }

private:
    bool refill();

    std::string m_path;
    sf_private_tag* m_file = nullptr;
    SRC_STATE_tag* m_converter = nullptr;
    int m_fileRate = 0;
    int m_fileChannels = 0;
    std::int64_t m_fileFrames = 0; // as the header says
    std::int64_t m_fileFramesRead = 0;
    bool m_fileEnded = false;
    std::string m_error;
    std::string m_comment;
    std::vector<float> m_in;      // frames as the file has them
    std::vector<float> m_stereo;  // the same as stereo
    std::vector<float> m_out;     // converted, waiting to be read
    std::size_t m_outNext = 0;    // first frame of m_out not yet read
    std::size_t m_outFrames = 0;
    std::size_t m_stereoNext = 0; // first frame of m_stereo not yet converted
    std::size_t m_stereoFrames = 0;
};
