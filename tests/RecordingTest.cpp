// SPDX-License-Identifier: GPL-3.0-or-later
// Recording to a sound file without a window: the comment that carries the
// calibration factor, the file's type and the texts, the sound file writer
// (format, frames, comment, full disk, a killed program) and the recorder's
// hand-off to its writer thread (order, a full hand-off, a failed write, a
// stuck disk, no allocation).

#include "CountingRamp.h"
#include "recording/InputRecorder.h"
#include "recording/RecordingComment.h"
#include "recording/RecordingFileType.h"
#include "recording/RecordingTexts.h"
#include "recording/SoundFileEnding.h"
#include "recording/SoundFileWriter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace {

namespace fs = std::filesystem;

// A tenth of a second at 44100 frames a second, so 25 buffers make 2.5 s. The recorder tests also
// use it as the slot size.
constexpr std::size_t BufferFrames = 4410;

/// A folder of its own for each test, removed after it.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp puts the unique name in place of the six X's, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-recording-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Follows a symbolic link to its target. A file that cannot be examined counts as 0 bytes, the
// same as an empty one.
std::uint64_t FileSize(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

const char* TypeName(RecordingFileType type)
{
    return type == RecordingFileType::Wav ? "WAV" : "FLAC";
}

int SndfileFormat(RecordingFileType type)
{
    // libsndfile keeps the container and the sample format in one integer, so a single comparison
    // with the opened file's format checks both.
    return type == RecordingFileType::Wav ? SF_FORMAT_WAV | SF_FORMAT_PCM_16 : SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
}

// The factor 1.25 is the source of the "1.250" that the tests look for in the files' comments. A
// failure is reported here but does not end the test, so callers still have to check for null. A
// frameLimit left at 0 does not mean "no frames": the tests that leave it out write whole files.
std::unique_ptr<SoundFileWriter> CreateWriter(const std::string& path, RecordingFileType type,
                                              std::uint64_t frameLimit = 0)
{
    std::string error;
    auto writer = SoundFileWriter::create(path, type, RecordingComment(1.25), error, frameLimit);
    EXPECT_NE(writer, nullptr) << error;
    return writer;
}

/// Writes the ramp in buffers until \a frames are written or a write fails;
/// returns the failure.
std::string WriteRamp(SoundFileWriter& writer, std::uint64_t frames)
{
    std::vector<std::int16_t> buffer(2 * BufferFrames);
    for (std::uint64_t at = 0; at < frames; at += BufferFrames) {
        // The last piece is cut to what is left: 10000 frames go out as 4410, 4410 and 1180.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(BufferFrames, frames - at));
        // The ramp goes on from the frame number, so buffers written one after another form one
        // unbroken count. Any lost, doubled or swapped piece then shows as a break when the file
        // is read back.
        FillRamp(buffer.data(), static_cast<std::uint32_t>(at), n);
        // An empty string is success. The first failure ends the writing, and the writer's
        // frames() then tells how far it came.
        if (std::string failure = writer.write(buffer.data(), n); !failure.empty())
            return failure;
    }
    return {};
}

// --- The comment, the type, the texts ----------------------------------------

TEST(RecordingCommentTest, CarriesTheFactorWithThreeDecimalsAndReadsItBack)
{
    const std::pair<double, const char*> cases[] = {
        {1.0, "Ostrel recording; calibration factor 1.000"},
        {1.25, "Ostrel recording; calibration factor 1.250"},
        {2.0 / 3.0, "Ostrel recording; calibration factor 0.667"},
        {124.0, "Ostrel recording; calibration factor 124.000"},
        {-1.5, "Ostrel recording; calibration factor -1.500"},
    };
    for (const auto& [factor, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RecordingComment(factor), text);
        const std::optional<double> read = FactorInRecordingComment(text);
        ASSERT_TRUE(read.has_value());
        // Three decimals move a value by at most half a thousandth: 2/3 is written as 0.667 and
        // comes back about 0.00033 off.
        EXPECT_NEAR(*read, factor, 0.0005);
    }
}

TEST(RecordingCommentTest, ReadsOnlyItsOwnCommentByTheCalibrationFilesNumberRules)
{
    const std::string start = "Ostrel recording; calibration factor ";
    // The refused numbers include 1e999 and a run of 100,000 ones, both beyond the range of a
    // double. The last case needs its explicit length of 3, or the string would end at the zero
    // byte and read as a plain 1. Its literal is split because "\05" would be a single octal
    // escape.
    const std::pair<std::string, std::optional<double>> cases[] = {
        // What the calibration file's rules take.
        {start + "2.5", 2.5},
        {start + "   2.5", 2.5},
        {start + "+3", 3.0},
        {start + "1e2", 100.0},
        {start + "0", 0.0},
        {start + ".5", 0.5},
        // Anything else is no factor at all.
        {"", std::nullopt},
        {"Recorded with sox", std::nullopt},
        {start, std::nullopt},
        {start + "abc", std::nullopt},
        {start + "1.25 ", std::nullopt},
        {start + "1.25\n", std::nullopt},
        {start + "1.25; more", std::nullopt},
        {start + "1,25", std::nullopt},
        {start + "1e999", std::nullopt},
        {start + "nan", std::nullopt},
        {start + "inf", std::nullopt},
        {start + "0x10", std::nullopt},
        {"ostrel recording; calibration factor 1.000", std::nullopt},
        {" " + start + "1.000", std::nullopt},
        {"Ostrel recording;calibration factor 1.000", std::nullopt},
        {start + std::string(100000, '1'), std::nullopt},
        {start + std::string("1\0" "5", 3), std::nullopt},
    };
    for (const auto& [comment, factor] : cases) {
        // One case is over 100,000 characters long, and the trace would print all of it on a
        // failure.
        SCOPED_TRACE(comment.substr(0, 80));
        // Compared without a tolerance: the expected factors are all exact in binary, and an
        // absent factor equals only another absent one.
        EXPECT_EQ(FactorInRecordingComment(comment), factor);
    }
}

TEST(RecordingFileTypeTest, TheSuffixDecidesAndTheFilterOtherwise)
{
    using T = RecordingFileType;
    // The chosen type differs from the expected one wherever the suffix has to win. A dot in a
    // folder's name does not count, a name that is nothing but ".wav" has no suffix, and of two
    // suffixes the last decides. An unknown suffix such as .ogg leaves the choice as it was.
    const struct {
        const char* path;
        T chosen;
        T type;
    } cases[] = {
        {"/home/a/take.wav", T::Flac, T::Wav},   {"/home/a/take.WAV", T::Flac, T::Wav},
        {"/home/a/take.flac", T::Wav, T::Flac},  {"take.Flac", T::Wav, T::Flac},
        {"take.fla", T::Wav, T::Flac},           {"/home/a/take", T::Wav, T::Wav},
        {"/home/a/take", T::Flac, T::Flac},      {"take.ogg", T::Wav, T::Wav},
        {"/home/a.wav/take", T::Flac, T::Flac},  {"/home/a/.wav", T::Flac, T::Flac},
        {"take.wav.flac", T::Wav, T::Flac},      {"take.", T::Flac, T::Flac},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingFileTypeFor(c.path, c.chosen), c.type) << c.path;
}

TEST(RecordingTextsTest, SaysHowLongInWholeSeconds)
{
    // Part seconds are dropped, not rounded: 44099 frames are still 0:00, and one frame short of
    // an hour is 59:59. Hours appear only once there is one, so 3723 s become 1:02:03. The last
    // case is 360,000 s, whose frame count does not fit in an int, hence the ull.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0:00"},           {44099, "0:00"},         {44100, "0:01"},
        {42 * 44100, "0:42"},  {600 * 44100, "10:00"},  {3599 * 44100 + 44099, "59:59"},
        {158760000, "1:00:00"}, {3723 * 44100, "1:02:03"}, {36000ull * 44100 * 10, "100:00:00"},
    };
    for (const auto& [frames, text] : cases)
        EXPECT_EQ(ElapsedText(frames), text) << frames;
    EXPECT_EQ(RecordingStatusText("take.flac", 42 * 44100), "Recording to take.flac \u2014 0:42");
    EXPECT_EQ(RecordingStoppedText("take.flac", 61 * 44100, "No space left on device"),
              "The recording to take.flac stopped after 1:01: No space left on device. The file keeps what was "
              "recorded up to there.");
}

// --- The sound file ---------------------------------------------------------------

TEST(SoundFileWriterTest, WritesEveryFrameInOrderWithTheFormatAndTheComment)
{
    TempFolder folder;
    for (const RecordingFileType type : {RecordingFileType::Wav, RecordingFileType::Flac}) {
        SCOPED_TRACE(TypeName(type));
        const std::string path = folder.file(std::string("ramp.") + TypeName(type));
        auto writer = CreateWriter(path, type);
        ASSERT_NE(writer, nullptr);
        // Pieces of uneven length, as they may come: 1 + 4410 + 999 + 70000 frames.
        std::uint32_t count = 0;
        // The pieces end at frames 1, 4411, 5410 and 75410, none of them a multiple of the 4096
        // frames in a FLAC block, so blocks have to be put together across calls.
        for (const std::size_t frames : {1u, 4410u, 999u, 70000u}) {
            const std::vector<std::int16_t> piece = RampBuffer(count, frames);
            ASSERT_EQ(writer->write(piece.data(), frames), "");
            count += static_cast<std::uint32_t>(frames);
        }
        EXPECT_EQ(writer->frames(), 75410u);
        // The close has to come before the file is read back, since the final length is only
        // certain in the header after it.
        EXPECT_EQ(writer->close(), "");
        const RampFile seen = ReadRampFile(path);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.format, SndfileFormat(type));
        EXPECT_EQ(seen.rate, 44100);
        EXPECT_EQ(seen.channels, 2);
        EXPECT_EQ(seen.headerFrames, 75410);
        EXPECT_EQ(seen.frames, 75410u);
        EXPECT_EQ(seen.first, 0u);
        EXPECT_EQ(seen.breaks, 0u);
        // This is libsndfile's own text for "nothing went wrong", so an empty string would not
        // match here.
        EXPECT_EQ(seen.readError, "No Error.");
        EXPECT_EQ(seen.comment, "Ostrel recording; calibration factor 1.250");
    }
}

TEST(SoundFileWriterTest, ReplacesAFileThatIsThereAndWritesThroughALink)
{
    TempFolder folder;
    const std::string path = folder.file("old.wav");
    {
        std::ofstream old(path);
        // Much longer than the new recording, so that leftovers of the old file would show in the
        // size.
        old << std::string(1000000, 'x');
    }
    const std::string link = folder.file("link.wav");
    fs::create_symlink(path, link);
    auto writer = CreateWriter(link, RecordingFileType::Wav);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(WriteRamp(*writer, 4410), "");
    EXPECT_EQ(writer->close(), "");
    // The writer was given the link and the frames are read from its target. A writer that put a
    // new file in the link's place would fail both here and there.
    EXPECT_TRUE(fs::is_symlink(link));
    const RampFile seen = ReadRampFile(path);
    EXPECT_EQ(seen.frames, 4410u);
    EXPECT_EQ(seen.breaks, 0u);
    // 4410 frames of 4 bytes are 17,640 bytes, which leaves room for the header and the comment
    // but not for the old million bytes.
    EXPECT_LT(FileSize(path), 20000u) << "nothing of the old file is left";
}

TEST(SoundFileWriterTest, RefusesWhatCannotBeARecordingAndSaysWhy)
{
    TempFolder folder;
    const std::string fifo = folder.file("fifo.wav");
    // No one reads from this FIFO. A plain write-only open would wait for a reader and hang the
    // test, so the refusal has to come without such a wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string readOnly = folder.file("locked");
    fs::create_directory(readOnly);
    // Without the write bit no file can be created inside. The folder stays empty, so TempFolder
    // can still remove it.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0; // whom no mode bits stop
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo, "it is not a regular file"},
        {"/dev/null", "it is not a regular file"},
        {folder.path(), "Is a directory"},
        {folder.file("no/such/folder/take.wav"), "No such file or directory"},
        {root ? std::string() : readOnly + "/take.wav", "Permission denied"},
    };
    for (const auto& c : cases) {
        // An empty path marks the permission case when running as root, who could create the file
        // after all.
        if (c.path.empty())
            continue;
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(SoundFileWriter::create(c.path, RecordingFileType::Flac, RecordingComment(1.0), error), nullptr);
        EXPECT_EQ(error, c.reason);
    }
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO is left as it was";
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // The refusal must not have created the missing parent folders on its way.
    EXPECT_FALSE(fs::exists(folder.file("no")));
}

/// A limit on the size of the files this process writes, as a full disk
/// would set one: writes beyond it fail with EFBIG (SIGXFSZ ignored).
class FileSizeLimit {
public:
    // The limit holds for the whole process, not for one file, so an instance should live only as
    // long as the writing that it is meant to stop.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. Only with the signal ignored does the write return
        // an error, so this comes before the limit is set.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to its
        // hard limit, which lets the destructor put the old value back.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // The handler comes back after the limit, so there is no moment in which a write past the
        // small limit could kill the tests.
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would put the old limit and handler back a second time, and possibly while the first
    // instance is still needed.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(SoundFileWriterTest, AFileThatCannotGrowEndsAfterItsLastWholeFrame)
{
    // The limit falls at many places: inside a frame, inside a FLAC frame,
    // at odd and even bytes.
    TempFolder folder;
    const struct {
        RecordingFileType type;
        rlim_t bytes;
    } cases[] = {
        {RecordingFileType::Wav, 100001}, {RecordingFileType::Wav, 100002}, {RecordingFileType::Wav, 262147},
        {RecordingFileType::Flac, 20000}, {RecordingFileType::Flac, 20001}, {RecordingFileType::Flac, 30003},
        {RecordingFileType::Flac, 65536}, {RecordingFileType::Flac, 99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(TypeName(c.type)) + " cut at " + std::to_string(c.bytes));
        const std::string path = folder.file("full-" + std::to_string(c.bytes));
        std::string failure;
        std::uint64_t written = 0;
        std::string closed;
        {
            // Declared before the writer and so destroyed after it: the close, and whatever the
            // writer's destructor does, still run under the limit.
            const FileSizeLimit limit(c.bytes);
            auto writer = CreateWriter(path, c.type);
            ASSERT_NE(writer, nullptr);
            // Far more than fits: 100 s.
            failure = WriteRamp(*writer, 100 * 44100);
            // Taken before the close, this counts the frames the writer accepted, some of which
            // the encoder may still hold. The check further down compares the file with it.
            written = writer->frames();
            closed = writer->close();
        }
        EXPECT_EQ(failure, std::strerror(EFBIG));
        // The failure was already told by the write. The close that follows ends the file properly
        // and has nothing of its own to report.
        EXPECT_EQ(closed, "");
        // Mending the end of the file and its header must not need more room than there was.
        EXPECT_LE(FileSize(path), c.bytes);
        const RampFile seen = ReadRampFile(path);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.readError, "No Error.") << "the file reads to its end";
        EXPECT_EQ(static_cast<std::uint64_t>(seen.headerFrames), seen.frames) << "the header counts every frame";
        EXPECT_EQ(seen.first, 0u);
        EXPECT_EQ(seen.breaks, 0u);
        EXPECT_EQ(seen.comment, "Ostrel recording; calibration factor 1.250");
        // All but what the encoder held back: at most a FLAC frame of 4096
        // and a buffer, or a WAV file's partial frame.
        EXPECT_GT(seen.frames + 4096 + BufferFrames, written);
        // The bound above allows 8506 frames to be missing, so an empty file could meet it if
        // little had been accepted.
        EXPECT_GT(seen.frames, 0u);
    }
}

TEST(SoundFileWriterTest, AWavFileStopsWhereItsSizesCannotCountFurther)
{
    TempFolder folder;
    const std::string path = folder.file("limit.wav");
    // The limit is 13330 frames. Three buffers make 13230, and the fourth would reach 17640, so it
    // is refused as a whole and the 100 frames still free stay unused.
    auto writer = CreateWriter(path, RecordingFileType::Wav, 3 * BufferFrames + 100);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(WriteRamp(*writer, 10 * BufferFrames),
              "a WAV file holds at most 4 GB (6 h 45 min); FLAC holds more");
    EXPECT_EQ(writer->close(), "");
    const RampFile seen = ReadRampFile(path);
    EXPECT_EQ(seen.frames, 3 * BufferFrames) << "the whole buffers that fit";
    EXPECT_EQ(seen.headerFrames, static_cast<std::int64_t>(3 * BufferFrames));
    EXPECT_EQ(seen.breaks, 0u);
    // The real limit: the data of 16-bit stereo frames stays under 4 GiB.
    EXPECT_LT(SoundFileWriter::WavFrameLimit * 4, 4294967296ull - 44);
    // 6 h 45 min are 1,071,630,000 frames or 4,286,520,000 bytes, just below the 4 GiB bound
    // checked above. Together the two checks keep the limit in line with the times named in the
    // failure text.
    EXPECT_GT(SoundFileWriter::WavFrameLimit, 6ull * 3600 * 44100 + 45 * 60 * 44100);
}

/// A real full disk: a tmpfs of \a bytes mounted in a mount namespace of a
/// child process (root only), where the child records until the disk is full
/// and reads back what it wrote. Returns what it saw, or nothing when it
/// cannot mount one.
/// Plain bytes, as they come through a pipe from the child.
struct FullDiskResult {
    // Fixed arrays, because a std::string would send a pointer into the child's memory, which
    // means nothing in the parent. Longer texts are cut when they are copied in.
    char failure[128] = {};
    char closed[128] = {};
    char readError[64] = {};
    char comment[64] = {};
    std::uint64_t written = 0;
    std::int64_t headerFrames = 0;
    std::uint64_t frames = 0;
    std::uint32_t first = 0;
    std::uint64_t breaks = 0;
};
// Keeps anyone from adding a member that cannot travel as raw bytes.
static_assert(std::is_trivially_copyable_v<FullDiskResult>);

std::optional<FullDiskResult> RecordOntoAFullDisk(const std::string& folder, RecordingFileType type,
                                                  const char* size)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    // The mount belongs to the child's own namespace and goes away with it, so there is nothing to
    // unmount even when the child fails midway. The child leaves only through _exit, which skips
    // the exit handlers and the buffered output it inherited from the test program.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        FullDiskResult result;
        const std::string options = std::string("size=") + size;
        // The order matters: first a namespace of its own, then every mount in it made private,
        // and only then the tmpfs. Where the root mount is shared, the new mount would otherwise
        // spread back to the rest of the system.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit(77);
        const std::string path = folder + "/full";
        std::string error;
        auto writer = SoundFileWriter::create(path, type, RecordingComment(2.0), error);
        if (!writer)
            ::_exit(3);
        // Ten minutes are 26,460,000 frames, about 106 MB as WAV, against a disk of 200 KB at
        // most.
        const std::string failure = WriteRamp(*writer, 600 * 44100);
        result.written = writer->frames();
        const std::string closed = writer->close();
        // The reading has to happen in the child, since the parent cannot see the small disk.
        const RampFile seen = ReadRampFile(path);
        std::snprintf(result.failure, sizeof result.failure, "%s", failure.c_str());
        std::snprintf(result.closed, sizeof result.closed, "%s", closed.c_str());
        std::snprintf(result.readError, sizeof result.readError, "%s", seen.readError.c_str());
        std::snprintf(result.comment, sizeof result.comment, "%s", seen.comment.c_str());
        result.headerFrames = seen.headerFrames;
        result.frames = seen.frames;
        result.first = seen.first;
        result.breaks = seen.breaks;
        // The struct is a few hundred bytes, well under what a pipe passes on in one piece, so one
        // write and one read are enough.
        const bool sent = ::write(pipeEnds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::_exit(sent ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    FullDiskResult result;
    // The parent has closed its own writing end by now. If the child exits without sending, the
    // read therefore returns 0 instead of waiting forever.
    const bool got = ::read(pipeEnds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::close(pipeEnds[0]);
    // The child is collected even when nothing came through the pipe, so that no zombie is left
    // behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

TEST(SoundFileWriterTest, AFullDiskEndsTheFileAfterItsLastWholeFrame)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small filesystem";
    TempFolder folder;
    const struct {
        RecordingFileType type;
        const char* size;
    } cases[] = {{RecordingFileType::Wav, "96k"}, {RecordingFileType::Flac, "96k"}, {RecordingFileType::Flac, "200k"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(TypeName(c.type)) + " on " + c.size);
        const std::optional<FullDiskResult> result = RecordOntoAFullDisk(folder.path(), c.type, c.size);
        // Mounting can be forbidden even to root, for example in a container, so no result skips
        // the test.
        if (!result)
            GTEST_SKIP() << "no small filesystem could be mounted here";
        // Unlike the size limit, which gives EFBIG, this is the error of a disk that has run out
        // of room.
        EXPECT_STREQ(result->failure, std::strerror(ENOSPC));
        EXPECT_STREQ(result->closed, "");
        EXPECT_STREQ(result->readError, "No Error.");
        EXPECT_STREQ(result->comment, "Ostrel recording; calibration factor 2.000");
        EXPECT_EQ(static_cast<std::uint64_t>(result->headerFrames), result->frames);
        EXPECT_GT(result->frames + 4096 + BufferFrames, result->written);
        EXPECT_GT(result->frames, 0u);
        EXPECT_EQ(result->first, 0u);
        EXPECT_EQ(result->breaks, 0u);
    }
}

TEST(SoundFileWriterTest, AKilledProgramLeavesAFileThatReadsUpToShortlyBefore)
{
    // What a close that gives up on a stuck disk leaves: the program ends
    // while the writer is still at work.
    TempFolder folder;
    // 110,250 frames, chosen to end half a second after the header update at 2 s.
    constexpr std::uint64_t Frames = 25 * BufferFrames; // 2.5 s
    for (const RecordingFileType type : {RecordingFileType::Wav, RecordingFileType::Flac}) {
        SCOPED_TRACE(TypeName(type));
        const std::string path = folder.file(std::string("killed.") + TypeName(type));
        const pid_t child = ::fork();
        if (child == 0) {
            std::string error;
            auto writer = SoundFileWriter::create(path, type, RecordingComment(1.0), error);
            // SIGKILL cannot be caught and runs no destructors, so the writer gets no chance to
            // close. The file holds just what had reached the kernel by then.
            if (!writer || !WriteRamp(*writer, Frames).empty())
                ::_exit(3);
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Tells the planned kill from the exit with 3, which means that creating or writing the
        // file went wrong.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed before it was killed";
        const RampFile seen = ReadRampFile(path);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.first, 0u);
        EXPECT_EQ(seen.breaks, 0u);
        EXPECT_EQ(seen.comment, "Ostrel recording; calibration factor 1.000");
        if (type == RecordingFileType::Wav) {
            // The header was last brought up to date at 2 s.
            EXPECT_EQ(seen.headerFrames, static_cast<std::int64_t>(seen.frames));
            // The header update at 2 s counted 88,200 frames, so a WAV file may lose the last half
            // second but no more. The FLAC file below may miss two blocks of 4096 and has to keep
            // at least 102,058 frames.
            EXPECT_GE(seen.frames, 2u * 44100);
            EXPECT_LE(seen.frames, Frames);
        } else {
            // The length was never written; the frames were, but for what
            // the encoder held.
            EXPECT_GE(seen.frames + 2 * 4096, Frames);
        }
    }
}

// --- Mending the end of a file ---------------------------------------------------------

/// The bytes of a file.
std::string Bytes(const std::string& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutBytes(const std::string& path, const std::string& bytes)
{
    // Each round of cutting starts from exactly these bytes, with nothing left of the mended file
    // before it. The stream closes on return, so the bytes are in the file before the test opens
    // it again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(SoundFileEndingTest, AFlacFileCutAnywhereKeepsEveryWholeFrame)
{
    // The ramp makes frames of a few bytes; noise makes frames of some 16 KB
    // whose bytes now and then look like the start of a frame.
    std::uint32_t seed = 12345;
    // A fixed seed gives the same noise on every run, and the state carries over from buffer to
    // buffer. The unsigned arithmetic wraps by design. The sample comes from the upper 16 bits
    // because the lower bits of such a generator repeat after short periods.
    const auto noise = [&seed](std::int16_t* out, std::size_t frames) {
        for (std::size_t i = 0; i < 2 * frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            out[i] = static_cast<std::int16_t>(seed >> 16);
        }
    };
    for (const bool ramp : {true, false}) {
        SCOPED_TRACE(ramp ? "ramp" : "noise");
        TempFolder folder;
        const std::string whole = folder.file("whole.flac");
        {
            auto writer = CreateWriter(whole, RecordingFileType::Flac);
            ASSERT_NE(writer, nullptr);
            std::vector<std::int16_t> buffer(2 * BufferFrames);
            for (std::uint32_t at = 0; at < 3 * 44100; at += BufferFrames) {
                if (ramp)
                    FillRamp(buffer.data(), at, BufferFrames);
                else
                    noise(buffer.data(), BufferFrames);
                ASSERT_EQ(writer->write(buffer.data(), BufferFrames), "");
            }
            ASSERT_EQ(writer->close(), "");
        }
        const std::string bytes = Bytes(whole);
        {
            // A finished file is left alone, byte for byte.
            const int fd = ::open(whole.c_str(), O_RDWR);
            std::uint64_t frames = 0;
            EXPECT_EQ(EndFlacAtLastWholeFrame(fd, &frames), "");
            ::close(fd);
            // 132,300 frames: 32 full blocks of 4096 and a last one of 1228.
            EXPECT_EQ(frames, 30u * BufferFrames);
            EXPECT_EQ(Bytes(whole), bytes);
        }
        // Cut at a spread of places, with the length unwritten, as an encoder
        // stopped by a full disk leaves it (STREAMINFO's length: bytes 21-25).
        for (std::size_t cut = 200; cut < bytes.size(); cut += bytes.size() / 23) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
            std::string damaged = bytes.substr(0, cut);
            // The length has 36 bits, and its top four are the lower half of byte 21. The upper
            // half belongs to the sample size and has to stay, or the file would no longer
            // describe its format.
            damaged[21] = static_cast<char>(damaged[21] & 0xF0);
            std::fill(damaged.begin() + 22, damaged.begin() + 26, '\0');
            const std::string path = folder.file("cut.flac");
            PutBytes(path, damaged);
            // What libFLAC itself decodes of it before it loses its way.
            const RampFile before = ReadRampFile(path);
            const int fd = ::open(path.c_str(), O_RDWR);
            std::uint64_t frames = 0;
            EXPECT_EQ(EndFlacAtLastWholeFrame(fd, &frames), "");
            ::close(fd);
            const RampFile after = ReadRampFile(path);
            EXPECT_EQ(after.frames, before.frames) << "every frame the decoder could read is kept";
            EXPECT_EQ(frames, after.frames);
            // A length of 0 says "unknown" in FLAC: a file cut inside its
            // first frame cannot say that it holds none.
            if (after.frames > 0) {
                EXPECT_EQ(static_cast<std::uint64_t>(after.headerFrames), after.frames);
            }
            EXPECT_EQ(after.readError, "No Error.");
            // Every cut removes at least the last byte, so the short final block of 1228 frames is
            // never whole and only full blocks remain.
            EXPECT_EQ(after.frames % 4096, 0u) << "whole frames of the encoder's 4096";
            // Noise does not count upwards, so breaks would mean nothing for it.
            if (ramp) {
                EXPECT_EQ(after.breaks, 0u);
            }
        }
    }
}

TEST(SoundFileEndingTest, AWavFileCutAnywhereKeepsEveryWholeFrame)
{
    TempFolder folder;
    const std::string whole = folder.file("whole.wav");
    {
        // Written with libsndfile directly and not through SoundFileWriter, so there is no comment
        // in the file and the samples start right after the plain header.
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(whole.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        const std::vector<std::int16_t> ramp = RampBuffer(0, 1000);
        ASSERT_EQ(sf_writef_short(file, ramp.data(), 1000), 1000);
        sf_close(file);
    }
    const std::string bytes = Bytes(whole);
    ASSERT_EQ(bytes.size(), 44u + 4000u) << "a header of 44 bytes";
    // Frames whole before the cut: (cut - 44) / 4.
    for (const std::size_t cut : {44u, 45u, 47u, 48u, 1001u, 1002u, 1003u, 4043u, 4044u}) {
        SCOPED_TRACE(cut);
        std::string damaged = bytes.substr(0, cut);
        // Bytes 40 to 43 of the plain header hold the size of the data.
        std::fill(damaged.begin() + 40, damaged.begin() + 44, '\0'); // the data size never written
        const std::string path = folder.file("cut.wav");
        PutBytes(path, damaged);
        const int fd = ::open(path.c_str(), O_RDWR);
        EXPECT_EQ(EndWavAtLastWholeFrame(fd), "");
        ::close(fd);
        const RampFile after = ReadRampFile(path);
        // A cut at 1003 leaves 959 bytes of samples, which are 239 whole frames and 3 bytes over.
        // Cuts at 44 to 47 leave no frame at all, and 4044 keeps all 1000.
        EXPECT_EQ(after.frames, (cut - 44) / 4);
        EXPECT_EQ(static_cast<std::uint64_t>(after.headerFrames), after.frames);
        EXPECT_EQ(after.breaks, 0u);
        // The integer division drops the partial frame: the cut at 1003 ends as a file of 44 + 956
        // = 1000 bytes.
        EXPECT_EQ(FileSize(path), 44 + (cut - 44) / 4 * 4);
    }
}

// --- The hand-off ---------------------------------------------------------------------

/// What a stand-in sink saw, kept beyond the recorder's life.
struct SinkLog {
    // Guards all the fields below, which the test and the recorder's writer thread share. Only
    // what is set before the recorder exists, such as failAt, may be touched without it.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;          // writes go through; closed: they wait
    int failAt = -1;           // the write (from 0) that fails
    // Interleaved samples, two for each frame, so its size is twice the number of frames.
    std::vector<std::int16_t> frames;
    int writes = 0;
    int closes = 0;
    bool destroyed = false;

    void setOpen(bool value)
    {
        std::lock_guard lock(mutex);
        open = value;
        // Wakes a writer that is held inside StandInSink::write.
        changed.notify_all();
    }
    template <typename Condition>
    bool waitFor(Condition condition)
    {
        // The condition is called with the mutex held, so it must not lock it again. After 30 s
        // the result is whatever the condition says then, so a hang becomes a failed test.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return condition(*this); });
    }
};

/// A sink that keeps what it is given in memory, can be held (a stuck disk)
/// and can fail a write (a full one).
class StandInSink : public RecordingSink {
public:
    explicit StandInSink(std::shared_ptr<SinkLog> log) : m_log(std::move(log)) {}
    // The lock ends with the body, before the member m_log lets go of the log. The mutex is
    // therefore free even if this was the last owner.
    ~StandInSink() override
    {
        std::lock_guard lock(m_log->mutex);
        m_log->destroyed = true;
        m_log->changed.notify_all();
    }
    std::string write(const std::int16_t* interleaved, std::size_t frames) override
    {
        std::unique_lock lock(m_log->mutex);
        // This holds up the recorder's writer thread, not the test, which can go on pushing
        // buffers meanwhile.
        m_log->changed.wait(lock, [this] { return m_log->open; });
        // A failing write is counted too, so with failAt at 5 the count ends at 6 when nothing
        // follows.
        const int index = m_log->writes++;
        m_log->changed.notify_all();
        if (index == m_log->failAt)
            return "No space left on device";
        m_log->frames.insert(m_log->frames.end(), interleaved, interleaved + 2 * frames);
        return {};
    }
    std::string close() override
    {
        std::lock_guard lock(m_log->mutex);
        // Counted rather than flagged, so that a second close of the same sink would show.
        ++m_log->closes;
        m_log->changed.notify_all();
        return {};
    }

private:
    std::shared_ptr<SinkLog> m_log;
};

/// Whether \a samples are the ramp from 0, frame after frame.
bool IsRampFromZero(const std::vector<std::int16_t>& samples)
{
    // An empty list is a ramp too, so the tests check the number of samples as well.
    return samples == RampBuffer(0, samples.size() / 2);
}

TEST(InputRecorderTest, WritesEveryBufferOnceAndInOrder)
{
    TempFolder folder;
    for (const RecordingFileType type : {RecordingFileType::Wav, RecordingFileType::Flac}) {
        SCOPED_TRACE(TypeName(type));
        const std::string path = folder.file(std::string("take.") + TypeName(type));
        std::string error;
        auto recorder = std::make_unique<InputRecorder>(
            SoundFileWriter::create(path, type, RecordingComment(1.0), error), BufferFrames);
        // 300 buffers, one of them short and one longer than a slot.
        std::uint32_t count = 0;
        for (int k = 0; k < 300; ++k) {
            // The short one has 17 frames. The long one has 13235, three slots and 5 frames over,
            // and must come out unbroken although no slot can hold it.
            const std::size_t frames = k == 100 ? 17 : k == 200 ? 3 * BufferFrames + 5 : BufferFrames;
            ASSERT_TRUE(recorder->push(RampBuffer(count, frames))) << "buffer " << k;
            count += static_cast<std::uint32_t>(frames);
            // At the pace of a buffer a millisecond the writer keeps up.
            while (recorder->buffersWaiting() > InputRecorder::Slots / 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(recorder->running());
        EXPECT_EQ(recorder->framesReceived(), count);
        // Stopping only ends the intake. What is already waiting is still written, which is why
        // framesWritten() has to reach the full count below.
        recorder->stop();
        EXPECT_FALSE(recorder->running());
        EXPECT_FALSE(recorder->push(RampBuffer(count, BufferFrames))) << "nothing after the stop";
        // The file is complete only after the writer has closed it, so the wait has to come before
        // the reading.
        ASSERT_TRUE(recorder->waitFinished(std::chrono::seconds(60)));
        EXPECT_EQ(recorder->framesWritten(), count);
        EXPECT_EQ(recorder->stopReason(), "");
        const RampFile seen = ReadRampFile(path);
        EXPECT_EQ(seen.frames, count);
        EXPECT_EQ(seen.first, 0u);
        EXPECT_EQ(seen.breaks, 0u);
    }
}

TEST(InputRecorderTest, AFullHandOffStopsTheRecordingRatherThanLeaveAGap)
{
    auto log = std::make_shared<SinkLog>();
    // Closed before the recorder is made, so that its writer cannot get a single buffer through.
    log->setOpen(false); // the disk is stuck
    InputRecorder recorder(std::make_unique<StandInSink>(log), BufferFrames);
    std::uint32_t count = 0;
    // The slots hold 64 buffers, 6.4 s of input. The one the writer is stuck on still takes up its
    // slot, so the refusal comes at exactly the 65th and does not depend on timing.
    for (std::size_t k = 0; k < InputRecorder::Slots; ++k) {
        ASSERT_TRUE(recorder.push(RampBuffer(count, BufferFrames))) << "buffer " << k;
        count += BufferFrames;
    }
    EXPECT_FALSE(recorder.push(RampBuffer(count, BufferFrames))) << "the storage is all waiting";
    EXPECT_FALSE(recorder.running());
    // One refusal ends the recording for good. A later buffer taken after a refused one would
    // leave the gap that this is meant to prevent.
    EXPECT_FALSE(recorder.push(RampBuffer(count + BufferFrames, BufferFrames)));
    EXPECT_EQ(recorder.stopReason(), "the disk did not keep up: 64 buffers were waiting to be written");
    log->setOpen(true);
    // No stop() is needed: the refused buffer has already ended the recording, and the writer
    // finishes once the sink lets it.
    ASSERT_TRUE(recorder.waitFinished(std::chrono::seconds(30)));
    std::lock_guard lock(log->mutex);
    EXPECT_EQ(log->frames.size(), 2 * InputRecorder::Slots * BufferFrames) << "what was taken is written";
    EXPECT_TRUE(IsRampFromZero(log->frames));
    EXPECT_EQ(log->closes, 1);
}

TEST(InputRecorderTest, AFailedWriteStopsTheRecordingAndSaysWhy)
{
    auto log = std::make_shared<SinkLog>();
    // Counted from 0, so five buffers get through and the sixth fails.
    log->failAt = 5;
    InputRecorder recorder(std::make_unique<StandInSink>(log), BufferFrames);
    std::uint32_t count = 0;
    for (int k = 0; k < 10; ++k) {
        // The result is not checked, because it depends on timing whether the writer has met the
        // failure before the later buffers are pushed.
        recorder.push(RampBuffer(count, BufferFrames));
        count += BufferFrames;
    }
    // Nothing here calls stop(), so the failed write by itself has to lead to the close.
    ASSERT_TRUE(log->waitFor([](const SinkLog& seen) { return seen.closes == 1; }));
    ASSERT_TRUE(recorder.waitFinished(std::chrono::seconds(30)));
    EXPECT_FALSE(recorder.running());
    EXPECT_FALSE(recorder.push(RampBuffer(count, BufferFrames)));
    EXPECT_EQ(recorder.stopReason(), "No space left on device");
    // The failed buffer is not counted: 22,050 frames, although more were handed over.
    EXPECT_EQ(recorder.framesWritten(), 5 * BufferFrames);
    std::lock_guard lock(log->mutex);
    EXPECT_EQ(log->writes, 6) << "nothing is written after the failure";
    EXPECT_EQ(log->frames.size(), 2 * 5 * BufferFrames);
    EXPECT_TRUE(IsRampFromZero(log->frames));
}

TEST(InputRecorderTest, HandingOverAllocatesNothing)
{
    auto log = std::make_shared<SinkLog>();
    // While the sink is held it cannot append to the log's frames, which would allocate in the
    // middle of the count.
    log->setOpen(false);
    InputRecorder recorder(std::make_unique<StandInSink>(log), BufferFrames);
    // Made once beforehand, since building a ramp allocates by itself.
    const std::vector<std::int16_t> buffer = RampBuffer(0, BufferFrames);
    // The first push is left out of the count, which then covers the 63 that fill the remaining
    // slots.
    ASSERT_TRUE(recorder.push(buffer));
    const long before = AllocationCount();
    for (std::size_t k = 1; k < InputRecorder::Slots; ++k)
        ASSERT_TRUE(recorder.push(buffer));
    EXPECT_EQ(AllocationCount() - before, 0);
    // Let go before the recorder leaves the scope, so that its writer is no longer stuck in the
    // sink.
    log->setOpen(true);
}

TEST(InputRecorderTest, AnAbandonedWriterFinishesTheFileOnItsOwn)
{
    auto log = std::make_shared<SinkLog>();
    log->setOpen(false);
    auto recorder = std::make_unique<InputRecorder>(std::make_unique<StandInSink>(log), BufferFrames);
    for (std::uint32_t k = 0; k < 3; ++k)
        ASSERT_TRUE(recorder->push(RampBuffer(k * BufferFrames, BufferFrames)));
    recorder->stop();
    // The writer waits on the stuck disk: the wait gives up, and the close
    // of the program would go on.
    EXPECT_FALSE(recorder->waitFinished(std::chrono::milliseconds(50)));
    EXPECT_FALSE(recorder->finished());
    // After this the writer no longer depends on the recorder object, which can go while three
    // buffers are still unwritten.
    recorder->abandon();
    recorder.reset();
    log->setOpen(true);
    // The sink's destruction comes after its last write and its close, so once it is seen the log
    // no longer changes.
    ASSERT_TRUE(log->waitFor([](const SinkLog& seen) { return seen.destroyed; }));
    std::lock_guard lock(log->mutex);
    EXPECT_EQ(log->closes, 1);
    EXPECT_EQ(log->frames.size(), 2 * 3 * BufferFrames);
    EXPECT_TRUE(IsRampFromZero(log->frames));
}

} // namespace
