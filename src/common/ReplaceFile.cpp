// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::string reason(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a link points to, relative targets taken from the link's folder.
bool linkTarget(const std::string& link, std::string& target)
{
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return false;
    buffer.resize(static_cast<std::size_t>(n));
    target = buffer.front() == '/' ? buffer : folderOf(link) + "/" + buffer;
    return true;
}

// A name for the new file beside \a path that no other writer uses; open
// with O_EXCL, so a name that is taken after all is simply tried again.
std::string freshName(const std::string& path)
{
    static std::atomic<unsigned> serial{0};
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".new";
}

bool writeAll(int fd, std::string_view bytes, int& error)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string ReplaceFileWhole(const std::string& givenPath, std::string_view bytes, LinkPolicy links)
{
    std::string path = givenPath;
    struct stat old{};
    bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode) && links == LinkPolicy::WriteTarget) {
        if (!linkTarget(path, path))
            return reason("cannot read the link", errno);
        exists = ::lstat(path.c_str(), &old) == 0;
    }
    if (exists && S_ISDIR(old.st_mode))
        return "it is a folder";
    // A new file gets the permissions a plain create would give it.
    const mode_t mode = exists && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0666;

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = freshName(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            return reason("cannot create a file beside it", errno);
    }
    if (fd < 0)
        return "cannot create a file beside it";

    int error = 0;
    std::string failure;
    if (!writeAll(fd, bytes, error))
        failure = reason("cannot write", error);
    else if (exists && S_ISREG(old.st_mode) && ::fchmod(fd, mode) != 0)
        failure = reason("cannot set the permissions", errno);
    else if (::fsync(fd) != 0)
        failure = reason("cannot write to the disk", errno);
    if (::close(fd) != 0 && failure.empty())
        failure = reason("cannot write to the disk", errno);
    if (failure.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        failure = reason("cannot replace the file", errno);
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}
