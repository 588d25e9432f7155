// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/SoundFileEnding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Ends a WAV or FLAC file, given as an open descriptor, after its last whole frame and makes its
// header agree. The WAV path walks the chunks to the sound data, writes both sizes and cuts the
// file. The FLAC path reads the stream's format, walks the metadata, searches the file's end for
// frame headers and proves a frame by its checksum before it changes anything. Both return an
// empty text, or the reason they gave up. Reads and writes name their offset, so the descriptor's
// own position plays no part.
bool ReadAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        // An interrupted call has moved no bytes, so the same range is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before all the bytes came, which counts as a failure.
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A short write goes on with the rest, so true means that all bytes were taken.
bool WriteAt(int fd, std::uint64_t offset, const unsigned char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Call it directly after the failed call, before anything else can change errno.
std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

std::uint32_t Le32(const unsigned char* p)
{
    // The top byte is widened to unsigned first, since as an int a value from 0x80 up would be
    // shifted into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// --- FLAC ---------------------------------------------------------------------

// A FLAC frame of 4096 stereo samples is at most some 16 KB: the last two
// frames are well inside this much of the file's end.
constexpr std::uint64_t FlacTailBytes = 1 << 20;
// Where STREAMINFO's fields begin: after "fLaC" and the block's header.
constexpr std::uint64_t StreamInfoAt = 8;

struct StreamInfo {
    std::uint32_t blockSize = 0; // of every frame but the last in a fixed-blocksize stream
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
};

// The first sample plus the count is the first sample of the frame that should follow; the search
// for the cut relies on this.
struct FrameStart {
    std::size_t at = 0;           // in the tail read
    std::uint64_t firstSample = 0;
    std::uint32_t samples = 0;
};

// x^8 + x^2 + x + 1 over the header, from its sync code.
std::uint8_t Crc8(const unsigned char* p, std::size_t n)
{
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// x^16 + x^15 + x^2 + 1 over a whole frame; 0 when the frame's own checksum
// at its end is taken in too and it is intact.
std::uint16_t Crc16(const unsigned char* p, std::size_t n)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ p[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// The frame header at \a p (with \a n bytes after it), when one is there
// that fits the stream and whose checksum holds.
std::optional<FrameStart> ParseFrameHeader(const unsigned char* p, std::size_t n, const StreamInfo& stream)
{
    // Six bytes must be there for the fixed part and the number's first byte. The mask leaves out
    // the lowest bit of the second byte, which tells fixed from variable block sizes.
    if (n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8 || (p[3] & 1) != 0)
        return std::nullopt;
    const bool variableBlocks = p[1] & 1;
    const unsigned blockCode = p[2] >> 4;
    const unsigned rateCode = p[2] & 0x0F;
    const unsigned channelCode = p[3] >> 4;
    const unsigned sizeCode = (p[3] >> 1) & 7;
    static constexpr std::array<std::uint32_t, 12> Rates = {0,     88200, 176400, 192000, 8000,  16000,
                                                            22050, 24000, 32000,  44100,  48000, 96000};
    static constexpr std::array<std::uint32_t, 8> Bits = {0, 8, 12, 0, 16, 20, 24, 32};
    // These codes are reserved or invalid. Refusing size code 3 here also keeps the 0 in Bits from
    // being used.
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || sizeCode == 3)
        return std::nullopt;
    // Codes 0 to 7 are one to eight separate channels; 8 to 10 are the ways of coding a stereo
    // pair by its difference.
    const std::uint32_t channels = channelCode < 8 ? channelCode + 1 : 2;
    const std::uint32_t bits = sizeCode == 0 ? stream.bits : Bits[sizeCode];
    if (channels != stream.channels || bits != stream.bits)
        return std::nullopt;
    // Code 0 leaves the rate to STREAMINFO, and codes from 12 on put it at the header's end, where
    // it is compared below.
    if (rateCode != 0 && rateCode < 12 && Rates[rateCode] != stream.rate)
        return std::nullopt;

    // The frame's number (or first sample's), coded as UTF-8 codes its characters.
    std::size_t i = 4;
    const unsigned char lead = p[i++];
    int more = 0;
    std::uint64_t number = 0;
    if (lead < 0x80) {
        number = lead;
    } else {
        // The leading ones give the length in bytes. For 0xC4 0x80 there are two, so one byte
        // follows: 4, then 4 << 6 | 0 = 256. A single one marks a continuation byte, and seven are
        // allowed only for sample numbers.
        int ones = 0;
        while (ones < 8 && (lead & (0x80 >> ones)))
            ++ones;
        if (ones < 2 || ones > 7 || (ones == 7 && !variableBlocks))
            return std::nullopt;
        more = ones - 1;
        number = lead & (0xFF >> (ones + 1));
    }
    for (int k = 0; k < more; ++k, ++i) {
        if (i >= n || (p[i] & 0xC0) != 0x80)
            return std::nullopt;
        number = number << 6 | (p[i] & 0x3F);
    }
    std::uint32_t samples = 0;
    if (blockCode == 1) {
        samples = 192;
    } else if (blockCode <= 5) {
        samples = 576u << (blockCode - 2);
    } else if (blockCode == 6) {
        if (i + 1 > n)
            return std::nullopt;
        samples = p[i] + 1u;
        i += 1;
    } else if (blockCode == 7) {
        if (i + 2 > n)
            return std::nullopt;
        // The size is stored less one: 0x0F 0xFF means 4096 samples.
        samples = (p[i] << 8 | p[i + 1]) + 1u;
        i += 2;
    } else {
        // Powers of two from 256 to 32768; code 12 gives 256 << 4 = 4096.
        samples = 256u << (blockCode - 8);
    }
    if (rateCode >= 12) {
        const std::size_t bytes = rateCode == 12 ? 1 : 2;
        if (i + bytes > n)
            return std::nullopt;
        const std::uint32_t value = bytes == 1 ? p[i] : static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
        // The codes count in kHz, Hz and tens of Hz; with code 14 a value of 4410 is 44100 Hz.
        const std::uint32_t rate = rateCode == 12 ? value * 1000 : rateCode == 13 ? value : value * 10;
        if (rate != stream.rate)
            return std::nullopt;
        i += bytes;
    }
    // Eight bits can match by chance inside sound data, so a header that passes is still only a
    // candidate until the frame's 16-bit checksum holds.
    if (i >= n || Crc8(p, i) != p[i])
        return std::nullopt;
    FrameStart start;
    // With fixed blocks the number counts frames: number 10 at 4096 samples starts at 40960. The
    // stream's size is used because the last frame may itself be shorter.
    start.firstSample = variableBlocks ? number : number * stream.blockSize;
    start.samples = samples;
    return start;
}

} // namespace

// Expects 16-bit stereo, four bytes a frame, and takes the data chunk to run to the end of the
// file.
std::string EndWavAtLastWholeFrame(int fd)
{
    constexpr std::uint64_t FrameBytes = 4;
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return SystemError("cannot read the file's size");
    const auto length = static_cast<std::uint64_t>(info.st_size);
    unsigned char riff[12];
    if (length < 12 || !ReadAt(fd, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return "it is not a WAV file";
    std::uint64_t at = 12;
    for (;;) {
        unsigned char chunk[8];
        if (at + 8 > length || !ReadAt(fd, at, chunk, sizeof chunk))
            return "it holds no sound data";
        const std::uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) != 0) {
            // A chunk of odd size is followed by a pad byte: size 27 moves on by 8 + 27 + 1 = 36.
            at += 8 + size + (size & 1);
            continue;
        }
        // The sizes count what the file holds now, however far the header
        // was behind, up to what 32 bits can count.
        const std::uint64_t dataStart = at + 8;
        // The file's size field counts all but its first 8 bytes and must fit 32 bits too. With
        // data from byte 44 on, that leaves room for 4294967256 bytes.
        const std::uint64_t room = (0xFFFFFFFFull - (dataStart - 8)) / FrameBytes * FrameBytes;
        // A file of 1047 bytes with data from 44 on has 1003 bytes of it and keeps 1000; the
        // file's size field becomes 1036 and the cut falls at 1044.
        const std::uint64_t dataBytes = std::min((length - dataStart) / FrameBytes * FrameBytes, room);
        unsigned char field[4];
        PutLe32(field, static_cast<std::uint32_t>(dataBytes));
        if (!WriteAt(fd, at + 4, field, sizeof field))
            return SystemError("cannot write the size of its data");
        PutLe32(field, static_cast<std::uint32_t>(dataStart + dataBytes - 8));
        if (!WriteAt(fd, 4, field, sizeof field))
            return SystemError("cannot write the size of the file");
        if (::ftruncate(fd, static_cast<off_t>(dataStart + dataBytes)) != 0)
            return SystemError("cannot cut the file after its last whole frame");
        return {};
    }
}

// frames may be null. It is set once the end is settled, before the header is written, and stays
// untouched on the earlier returns.
std::string EndFlacAtLastWholeFrame(int fd, std::uint64_t* frames)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return SystemError("cannot read the file's size");
    const auto length = static_cast<std::uint64_t>(info.st_size);
    // The marker, one block header of 4 bytes and the 34 bytes of STREAMINFO, which has to come
    // first.
    unsigned char head[42];
    if (length < sizeof head || !ReadAt(fd, 0, head, sizeof head) || std::memcmp(head, "fLaC", 4) != 0
        || (head[4] & 0x7F) != 0)
        return "it is not a FLAC file";
    const unsigned char* streamInfo = head + StreamInfoAt;
    StreamInfo stream;
    stream.blockSize = static_cast<std::uint32_t>(streamInfo[2] << 8 | streamInfo[3]);
    // The rate has 20 bits: 0x0A, 0xC4 and the upper half of the next byte, 4, give 0xAC44 =
    // 44100.
    stream.rate = static_cast<std::uint32_t>(streamInfo[10] << 12 | streamInfo[11] << 4 | streamInfo[12] >> 4);
    stream.channels = ((streamInfo[12] >> 1) & 7) + 1u;
    stream.bits = ((streamInfo[12] & 1) << 4 | streamInfo[13] >> 4) + 1u;

    // The metadata blocks, up to the first frame.
    std::uint64_t at = 4;
    bool seekTable = false;
    std::uint64_t seekTableAt = 0;
    std::uint32_t seekTableSize = 0;
    unsigned char seekTableType = 0;
    for (bool last = false; !last;) {
        unsigned char block[4];
        if (at + 4 > length || !ReadAt(fd, at, block, sizeof block))
            return "its metadata is cut short";
        last = block[0] & 0x80;
        const std::uint32_t size = static_cast<std::uint32_t>(block[1] << 16 | block[2] << 8 | block[3]);
        // Type 3 is a seek table. Its type byte is kept because the top bit tells whether it is
        // the last block.
        if ((block[0] & 0x7F) == 3) {
            seekTable = true;
            seekTableAt = at;
            seekTableSize = size;
            seekTableType = block[0];
        }
        at += 4 + size;
    }
    const std::uint64_t audioStart = at;
    if (audioStart > length)
        return "its metadata is cut short";

    // The tail may begin in the middle of a frame, but not before the first one.
    const std::uint64_t tailStart = std::max(audioStart, length > FlacTailBytes ? length - FlacTailBytes : 0);
    std::vector<unsigned char> tail(length - tailStart);
    if (!ReadAt(fd, tailStart, tail.data(), tail.size()))
        return SystemError("cannot read the file's end");
    std::vector<FrameStart> starts;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (tail[i] != 0xFF)
            continue;
        // Sound data can look like a header, so the list may hold false starts; the checksums
        // below sort them out.
        if (std::optional<FrameStart> start = ParseFrameHeader(tail.data() + i, tail.size() - i, stream)) {
            start->at = i;
            starts.push_back(*start);
        }
    }
    // The last frame that is whole: its checksum holds up to the end of the
    // file, or up to the next frame's start.
    std::uint64_t cut = audioStart;
    std::uint64_t total = 0;
    bool found = false;
    // Goes backwards, so the first frame proven whole is the last one. If frame B is cut short, B
    // fails, and the frame A before it holds up to B's start: the file is cut there.
    for (std::size_t k = starts.size(); k-- > 0 && !found;) {
        const FrameStart& frame = starts[k];
        const std::uint64_t end = frame.firstSample + frame.samples;
        if (Crc16(tail.data() + frame.at, tail.size() - frame.at) == 0) {
            cut = length;
            total = end;
            found = true;
            break;
        }
        for (std::size_t j = k + 1; j < starts.size() && !found; ++j) {
            // Comparing sample numbers first rules out most false starts without a checksum over
            // the bytes between.
            if (starts[j].firstSample == end && Crc16(tail.data() + frame.at, starts[j].at - frame.at) == 0) {
                cut = tailStart + starts[j].at;
                total = end;
                found = true;
            }
        }
    }
    // When the tail holds all the sound, finding nothing is no error: the file ends after its
    // metadata with a length of 0. Otherwise whole frames may lie further back, so the file is
    // left alone.
    if (!found && tailStart > audioStart)
        return "no whole frame was found near its end";
    // The length has 36 bits, of which the upper four share a byte with the sample size.
    const std::uint64_t headerTotal = static_cast<std::uint64_t>(streamInfo[13] & 0x0F) << 32
        | static_cast<std::uint64_t>(streamInfo[14]) << 24 | streamInfo[15] << 16 | streamInfo[16] << 8 | streamInfo[17];
    if (frames)
        *frames = total;
    // A stream the encoder finished is left as it is.
    if (cut == length && headerTotal == total && !seekTable)
        return {};

    // STREAMINFO: the frame sizes and the checksum are unknown (0), the
    // length is what is kept.
    unsigned char fields[30];
    // The copy starts at STREAMINFO's fifth byte: 0 to 5 are the smallest and largest frame size,
    // 9 to 13 hold the length, and 14 to 29 the MD5 sum.
    std::memcpy(fields, streamInfo + 4, sizeof fields);
    std::fill(fields, fields + 6, 0);
    // The upper half of this byte belongs to the sample size and has to survive.
    fields[9] = static_cast<unsigned char>((fields[9] & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        fields[10 + i] = static_cast<unsigned char>(total >> (24 - 8 * i));
    std::fill(fields + 14, fields + 30, 0);
    if (!WriteAt(fd, StreamInfoAt + 4, fields, sizeof fields))
        return SystemError("cannot write the stream's length");
    // A seek table would point past the cut: it becomes padding.
    if (seekTable) {
        // Type 1 is padding. The block's size stays as it was and the last-block bit is carried
        // over, so a reader still finds the first frame.
        const unsigned char padding = static_cast<unsigned char>((seekTableType & 0x80) | 1);
        const std::vector<unsigned char> zeros(seekTableSize, 0);
        // Writes the type byte, skips the three bytes of the size and clears the contents.
        if (!WriteAt(fd, seekTableAt, &padding, 1) || !WriteAt(fd, seekTableAt + 4, zeros.data(), zeros.size()))
            return SystemError("cannot remove its seek table");
    }
    if (cut < length && ::ftruncate(fd, static_cast<off_t>(cut)) != 0)
        return SystemError("cannot cut the file after its last whole frame");
    return {};
}
