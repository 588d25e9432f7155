// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CalibrationFile.h"

#include "calibration/Measurement.h"
#include "common/NumberText.h"
#include "common/ReplaceFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

namespace {

// The first line holds one number after any spaces; a number longer than
// this cannot be a factor anyone stored, and reading stops there.
constexpr std::size_t LongestNumber = 64 * 1024;

} // namespace

// Collects the first line in chunks, dropping all but one of its leading spaces, and then parses
// it as a whole. Every failure on the way ends in the factor 1.0, so the caller cannot tell it
// from a stored 1.0.
double ReadCalibrationFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 1.0;
    // Non-blocking, so that a FIFO put there after the check cannot hold us.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 1.0;
    // The path may lead to another file since the first check, so the type is checked again on the
    // descriptor that is actually read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return 1.0;
    }
    std::string line;
    bool inLeadingSpaces = true;
    bool ended = false;
    std::array<char, 4096> chunk{};
    while (!ended) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        // End of file and a read error both end the line here, and what was collected until then
        // is parsed.
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && !ended; ++i) {
            const char c = chunk[static_cast<std::size_t>(i)];
            if (c == '\n') {
                ended = true;
            } else if (inLeadingSpaces && c == ' ') {
                // Any number of them; only one is kept.
                line = " ";
            } else {
                inLeadingSpaces = false;
                line += c;
                // One character over the limit is enough: the size check below then refuses the
                // line, so a number cut short is never taken for the factor.
                if (line.size() > LongestNumber)
                    ended = true;
            }
        }
    }
    ::close(fd);
    // WriteCalibrationFile ends the line with "\r\n" and the loop stops at '\n', so the '\r' is
    // still there to be taken off.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    double value = 1.0;
    if (line.empty() || line.size() > LongestNumber || !ParseNumber(line, value) || !IsKeptCalFactor(value))
        return 1.0;
    return value;
}

bool WriteCalibrationFile(const QString& path, double factor, std::string* why)
{
    std::string reason;
    bool written = false;
    // Checked before anything is written, so a refused factor leaves the old file as it was.
    if (!IsKeptCalFactor(factor)) {
        reason = "the factor lies outside ±" + FormatFixed(LargestCalFactor, 0) + ", the range the readouts can show";
    } else {
        // A factor of 1.5 is stored as "1.500\r\n".
        const ReplaceResult result = ReplaceFileWhole(QFile::encodeName(path).toStdString(),
                                                      FormatFixed(factor, 3) + "\r\n", LinkPolicy::ReplaceLink);
        written = result.failure.empty();
        reason = written ? result.notice : result.failure;
    }
    if (why)
        *why = reason;
    return written;
}

void RemoveCalibrationLeftovers(const QString& path)
{
    RemoveLeftoverFiles(QFile::encodeName(path).toStdString());
}
