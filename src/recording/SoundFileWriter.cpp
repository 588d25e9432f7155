// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/SoundFileWriter.h"

#include "recording/SoundFileEnding.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Streams 16-bit stereo frames through libsndfile into one regular file and leaves it readable
// even when a write fails. create() makes every check before it builds the object, so a new writer
// holds an open descriptor and an open SNDFILE. The descriptor stays the writer's own, because
// close() needs it after sf_close to cut the file at a whole frame. m_failed ties the calls
// together: once write() sets it, later writes are refused, and close() mends the file.
std::unique_ptr<SoundFileWriter> SoundFileWriter::create(const std::string& path, RecordingFileType type,
                                                         const std::string& comment, std::string& error,
                                                         std::uint64_t frameLimit)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Channels;
    info.format = type == RecordingFileType::Wav ? SF_FORMAT_WAV | SF_FORMAT_PCM_16 : SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (!sf_format_check(&info)) {
        error = "this libsndfile cannot write that kind of file";
        return nullptr;
    }
    struct stat before{};
    // Asked before the open, which may create the file: a failure below then removes only a file
    // that was not there before.
    const bool existed = ::stat(path.c_str(), &before) == 0;
    // Not blocking, so that a FIFO cannot hold the window; not cut yet, so
    // that a device is refused untouched. Read too: a failed file's end is
    // read back to be mended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // The reason arrives as a finished string, so close and unlink cannot change the errno it was
    // made from.
    const auto fail = [&](std::string why) {
        ::close(fd);
        if (!existed)
            ::unlink(path.c_str());
        error = std::move(why);
        return nullptr;
    };
    struct stat opened{};
    if (::fstat(fd, &opened) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(opened.st_mode))
        return fail("it is not a regular file");
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return fail(std::strerror(errno));
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file)
        return fail(sf_strerror(nullptr));
    // Before the first frame, so that it stands in the header.
    if (!comment.empty() && sf_set_string(file, SF_STR_COMMENT, comment.c_str()) != 0) {
        // Copied first, since sf_close frees the handle that the text is asked from.
        std::string why = sf_strerror(file);
        sf_close(file);
        return fail("the comment cannot be written: " + why);
    }
    if (frameLimit == 0)
        frameLimit = type == RecordingFileType::Wav ? WavFrameLimit : FlacFrameLimit;
    return std::unique_ptr<SoundFileWriter>(new SoundFileWriter(fd, file, type, frameLimit));
}

SoundFileWriter::SoundFileWriter(int fd, sf_private_tag* file, RecordingFileType type, std::uint64_t frameLimit)
    : m_fd(fd), m_file(file), m_type(type), m_frameLimit(frameLimit)
{
}

SoundFileWriter::~SoundFileWriter()
{
    close();
}

std::string SoundFileWriter::write(const std::int16_t* interleaved, std::size_t frames)
{
    if (!m_file || m_failed)
        return "the file is closed";
    // A block that would pass the limit is refused whole: with a limit of 1000 and 900 written,
    // 200 more write nothing, while 100 still fit.
    if (m_frames + frames > m_frameLimit) {
        m_failed = true;
        return m_type == RecordingFileType::Wav ? "a WAV file holds at most 4 GB (6 h 45 min); FLAC holds more"
                                                : "the file holds as much as it can";
    }
    // Cleared so that an older error is not reported as this write's; if it stays 0, libsndfile's
    // own text is used.
    errno = 0;
    const sf_count_t written = sf_writef_short(m_file, interleaved, static_cast<sf_count_t>(frames));
    const int error = errno;
    if (written > 0)
        m_frames += static_cast<std::uint64_t>(written);
    if (written != static_cast<sf_count_t>(frames)) {
        m_failed = true;
        return error != 0 ? std::string(std::strerror(error)) : std::string(sf_strerror(m_file));
    }
    // Counted in frames since the last update: blocks of 1000 bring the header up to date at
    // 45000, then at 90000.
    if (m_type == RecordingFileType::Wav && m_frames - m_framesAtHeader >= static_cast<std::uint64_t>(Rate)) {
        sf_command(m_file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        m_framesAtHeader = m_frames;
    }
    return {};
}

std::string SoundFileWriter::close()
{
    if (!m_file)
        return {};
    std::string problem;
    const int code = sf_close(m_file);
    m_file = nullptr;
    // After a failed write the caller already has the reason, so only a new failure is told here.
    if (code != 0 && !m_failed)
        problem = std::string("the file's end could not be written: ") + sf_error_number(code);
    // A file whose writing failed is made whole here. The FLAC encoder does
    // not always say that its last writes failed: a FLAC file is checked
    // every time, which costs a read of its last megabyte.
    if (m_failed || code != 0 || m_type == RecordingFileType::Flac) {
        const std::string ended =
            m_type == RecordingFileType::Wav ? EndWavAtLastWholeFrame(m_fd) : EndFlacAtLastWholeFrame(m_fd);
        if (!ended.empty())
            problem = "the file's end cannot be mended: " + ended;
    }
    if (::close(m_fd) != 0 && problem.empty())
        problem = std::strerror(errno);
    m_fd = -1;
    return problem;
}
