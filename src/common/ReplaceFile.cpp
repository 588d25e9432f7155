// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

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

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a link points to, a relative target taken from the link's
// folder; empty when the link cannot be read (\a error says why).
std::string linkTarget(const std::string& link, std::size_t size, std::string& error)
{
    // Sized from the link, larger if it changed meanwhile (or, as in /proc,
    // gives no size).
    std::string buffer(size + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            error = reason("cannot read the link", errno);
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            break;
        }
        if (buffer.size() >= 64 * 1024) {
            error = "a link's target is too long";
            return {};
        }
        buffer.resize(std::max<std::size_t>(256, 2 * buffer.size()));
    }
    if (buffer.empty()) {
        error = "a link points nowhere";
        return {};
    }
    return buffer.front() == '/' ? buffer : folderOf(link) + "/" + buffer;
}

// A name for the new file beside \a path that no other writer uses; open
// with O_EXCL, so a name that is taken after all is simply tried again.
// RemoveLeftoverFiles knows this form.
std::string freshName(const std::string& path)
{
    static std::atomic<unsigned> serial{0};
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + nameOf(path) + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".new";
}

// What \a mode is, for a refusal.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// Whether the mode bits of the file \a name let this process write it. The
// file is replaced by a rename, which its own bits would not stop; and root,
// whom no bits stop, is held to them too: a file nobody may write stays.
bool writableByMode(const std::string& name, const struct stat& file)
{
    if (::geteuid() == 0)
        return (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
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

void addNotice(std::string& notice, const std::string& text)
{
    notice += (notice.empty() ? "" : "; ") + text;
}

// Gives the new file \a fd the owner and group of \a old; says in \a notice
// what this process may not give.
void keepOwner(int fd, const struct stat& old, std::string& notice)
{
    struct stat now{};
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    const int ownerError = errno;
    const bool groupKept = now.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    if (now.st_uid != old.st_uid)
        addNotice(notice, "its owner (user " + std::to_string(old.st_uid) + ") could not be kept: it belongs to user "
                              + std::to_string(now.st_uid) + " now (" + std::strerror(ownerError) + ")");
    if (!groupKept)
        addNotice(notice, "its group (" + std::to_string(old.st_gid) + ") could not be kept: it is group "
                              + std::to_string(now.st_gid) + " now (" + std::strerror(errno) + ")");
}

// Copies the extended attributes of the file \a old (access lists, labels,
// the user's own) to the new file \a fd; says in \a notice which could not be.
void keepAttributes(const std::string& old, int fd, std::string& notice)
{
    std::string names;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::llistxattr(old.c_str(), nullptr, 0);
        if (size <= 0)
            return; // none, or a file system without them
        names.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::llistxattr(old.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return;
        names.clear();
    }
    std::string lost;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name(names.c_str() + at);
        if (name.empty())
            break;
        const ssize_t size = ::lgetxattr(old.c_str(), name.c_str(), nullptr, 0);
        std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
        const ssize_t got = size < 0 ? -1 : ::lgetxattr(old.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0) {
            lost += (lost.empty() ? "" : ", ") + name + " (" + std::strerror(errno) + ")";
            continue;
        }
        value.resize(static_cast<std::size_t>(got));
        // One the new file has already (a label given to every new file)
        // needs no privilege to keep.
        std::string present(value.size(), '\0');
        if (::fgetxattr(fd, name.c_str(), present.data(), present.size()) == got && present == value)
            continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            lost += (lost.empty() ? "" : ", ") + name + " (" + std::strerror(errno) + ")";
    }
    if (!lost.empty())
        addNotice(notice, "its extended attributes " + lost + " could not be kept");
}

} // namespace

ReplaceResult ReplaceFileWhole(const std::string& givenPath, std::string_view bytes, LinkPolicy links)
{
    // With WriteTarget the chain of links is followed to its end; every link
    // is known by its inode, so a loop is seen at once.
    std::string path = givenPath;
    struct stat old{};
    bool exists = false;
    std::vector<std::pair<dev_t, ino_t>> linksSeen;
    for (;;) {
        exists = ::lstat(path.c_str(), &old) == 0;
        if (!exists || !S_ISLNK(old.st_mode) || links == LinkPolicy::ReplaceLink)
            break;
        for (const auto& [device, inode] : linksSeen)
            if (device == old.st_dev && inode == old.st_ino)
                return {"its links form a loop", {}};
        if (linksSeen.size() == static_cast<std::size_t>(MostLinksFollowed))
            return {"more than " + std::to_string(MostLinksFollowed) + " links lead from it to a file", {}};
        linksSeen.emplace_back(old.st_dev, old.st_ino);
        std::string error;
        path = linkTarget(path, static_cast<std::size_t>(old.st_size), error);
        if (path.empty())
            return {error, {}};
    }
    const bool regular = exists && S_ISREG(old.st_mode);
    if (exists && !regular && !S_ISLNK(old.st_mode))
        return {kindOf(old.st_mode), {}};
    if (regular && !writableByMode(path, old))
        return {"it may not be written (its mode bits forbid it)", {}};

    // An old file's copy is made private until it has the old file's owner
    // and mode; a new file gets what a plain create would give it.
    const mode_t createMode = regular ? 0600 : 0666;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = freshName(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (fd < 0 && errno != EEXIST)
            return {reason("cannot create a file beside it", errno), {}};
    }
    if (fd < 0)
        return {"cannot create a file beside it", {}};

    ReplaceResult result;
    int error = 0;
    if (!writeAll(fd, bytes, error)) {
        result.failure = reason("cannot write", error);
    } else if (regular) {
        // The owner first: a change of owner clears the set-id bits.
        keepOwner(fd, old, result.notice);
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            result.failure = reason("cannot set the permissions", errno);
        else
            keepAttributes(path, fd, result.notice);
    }
    if (result.failure.empty() && ::fsync(fd) != 0)
        result.failure = reason("cannot write to the disk", errno);
    if (::close(fd) != 0 && result.failure.empty())
        result.failure = reason("cannot write to the disk", errno);
    if (result.failure.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        result.failure = reason("cannot replace the file", errno);
    if (!result.failure.empty()) {
        ::unlink(temporary.c_str());
        result.notice.clear();
        return result;
    }
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        addNotice(result.notice, reason("its folder could not be flushed to the disk, so the new file may be lost "
                                        "if the system stops now",
                                        errno));
    if (folder >= 0)
        ::close(folder);
    return result;
}

std::vector<std::string> RemoveLeftoverFiles(const std::string& path)
{
    std::vector<std::string> removed;
    const std::string prefix = "." + nameOf(path) + ".";
    const std::string suffix = ".new";
    DIR* folder = ::opendir(folderOf(path).c_str());
    if (!folder)
        return removed;
    const auto isNumber = [](std::string_view text) {
        return !text.empty() && text.size() <= 9
            && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix
            || name.substr(name.size() - suffix.size()) != suffix)
            continue;
        // "<pid>.<n>" between them.
        const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const auto dot = middle.find('.');
        if (dot == std::string_view::npos || !isNumber(middle.substr(0, dot)) || !isNumber(middle.substr(dot + 1)))
            continue;
        const pid_t writer = static_cast<pid_t>(std::stol(std::string(middle.substr(0, dot))));
        struct stat info{};
        if (writer <= 0 || ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode))
            continue;
        // A writer that still runs may be about to rename it.
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0)
            removed.emplace_back(name);
    }
    ::closedir(folder);
    return removed;
}
