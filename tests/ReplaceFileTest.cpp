// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole: what the new file keeps of the old one, which
// names are written through and which refused, a folder that cannot be
// flushed, and the clearing away of what a killed writer left behind.

#include "common/ReplaceFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A disk whose folders cannot be flushed: while set, fsync of a folder fails
// with EIO (the program's calls to fsync come here, see below).
std::atomic<bool> folderFlushFails{false};

} // namespace

// Defined in the test program with C linkage, this function is found ahead of the C library's
// fsync, so the replacing code calls it without knowing. That is how the flag above reaches code
// that has no switch for tests.
extern "C" int fsync(int fd)
{
    struct stat info{};
    // Only a descriptor of a folder fails, so flushing the new file's own bytes still works and a
    // test sees the folder's failure alone. If fstat fails, the call goes on to the kernel, which
    // reports the bad descriptor itself.
    if (folderFlushFails && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    // Calling fsync here would call this function again without end, so the kernel is asked
    // directly. syscall sets errno and returns -1 on failure, just as fsync does.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

/// A private folder for each test.
class ReplaceFileTest : public ::testing::Test {
protected:
    // Holds the path without a slash at its end; at() puts the slash in.
    std::string folder;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be an array of its own and not
        // a pointer to a literal. The folder is made with mode 0700, so a test that acts as
        // another user has to open it first.
        char name[] = "/tmp/ReplaceFileTest.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override
    {
        // A test that stops early at an ASSERT may leave the flag set; cleared here, it cannot
        // reach the next test in the same process.
        folderFlushFails = false;
        // The single quotes are enough because the path comes from the template in SetUp, which
        // holds no quote.
        const std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string at(const std::string& name) const { return folder + "/" + name; }

    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // the failure recorded. An existing file is cut to nothing first and keeps its inode, owner
    // and mode.
    static void write(const std::string& path, const std::string& bytes)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // A file that cannot be opened gives "<missing>", so a comparison with the expected bytes
    // fails with a readable text, and an empty file, which gives "", stays distinct from it.
    static std::string read(const std::string& path)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return "<missing>";
        std::string bytes;
        char chunk[256];
        // A short count is normal for the last piece; only a count of 0 ends the loop.
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.append(chunk, n);
        std::fclose(file);
        return bytes;
    }
    // lstat looks at the name itself and does not follow a link, so the tests can tell a link that
    // was kept from a file put in its place. On failure the zeroed struct comes back, which passes
    // for no kind of file.
    static struct stat lstatOf(const std::string& path)
    {
        struct stat info{};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }
    /// The names in the folder, hidden ones included.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        const std::string command = "ls -A '" + folder + "'";
        FILE* list = ::popen(command.c_str(), "r");
        char line[4096];
        while (list && std::fgets(line, sizeof line, list)) {
            found.emplace_back(line);
            // fgets leaves the newline at the end of each name; it has to go before names are
            // compared.
            found.back().pop_back();
        }
        if (list)
            ::pclose(list);
        return found;
    }
};

/// The id of a process that has ended and been reaped.
pid_t EndedProcess()
{
    // The child leaves by _exit, so it runs none of the exit handlers and flushes none of the
    // output buffers it copied from the test program.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Once waited for, the child is not even a zombie, so a probe for its id finds no process. The
    // id stays unused until the kernel gives it out again.
    return child;
}

// Sets a mode, an attribute and, as root, a foreign owner on the old file, replaces it and reads
// all of them back from the new one. An empty notice means that nothing was lost on the way.
TEST_F(ReplaceFileTest, TheNewFileKeepsTheOldOnesOwnerGroupModeAndAttributes)
{
    const std::string path = at("kept.csv");
    write(path, "old");
    // 0640 is neither the 0644 that a usual umask gives a new file nor the 0600 of a temporary
    // one, so finding it afterwards shows that it was carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::setxattr(path.c_str(), "user.ostrel.note", "kept", 4, 0), 0) << "the folder's file system takes no "
                                                                                 "user attributes";
    // Only root may give a file away: then the owner and group are another
    // user's, as after a run as root in that user's folder.
    const bool root = ::geteuid() == 0;
    // chown takes plain numbers, so these ids need not belong to any account on the machine.
    const uid_t owner = root ? 12345 : ::geteuid();
    const gid_t group = root ? 23456 : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    }

    const ReplaceResult result = ReplaceFileWhole(path, "new", LinkPolicy::WriteTarget);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.notice, "");
    EXPECT_EQ(read(path), "new");
    const struct stat after = lstatOf(path);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // The attribute is stored as 4 bytes without a terminator; the zeroed array supplies the one
    // that the string comparison needs.
    char value[16] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.ostrel.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
}

// A process that gives up root cannot get it back, so the replacing runs in a forked child, which
// sends failure and notice through a pipe. The parent stays root and does the checking, since an
// expectation that failed in the child would not be counted here.
TEST_F(ReplaceFileTest, AnOwnerThatCannotBeKeptIsNamedInTheNotice)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a file of another user and then act as a third";
    // Another user's file that anyone may write, in a folder anyone may
    // write; replaced by a process of user and group 65534.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string path = at("shared.csv");
    write(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // The order matters: after setuid the process no longer has the right to change its
        // groups. Without setgroups it would keep root's supplementary groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const ReplaceResult result = ReplaceFileWhole(path, "new", LinkPolicy::WriteTarget);
        // The parent splits at the first bar, so an empty failure arrives as "|" followed by the
        // notice.
        const std::string report = result.failure + "|" + result.notice;
        [[maybe_unused]] const auto written = ::write(pipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char chunk[512];
    // read returns 0 only when no write end is open any more: the parent has just closed its own,
    // and the child's goes when it exits. With the parent's copy still open this loop would wait
    // forever.
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    // Waiting comes after the reading, so a child whose report filled the pipe could not hang
    // against a parent that was not reading.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become user 65534";

    const std::string failure = report.substr(0, report.find('|'));
    const std::string notice = report.substr(report.find('|') + 1);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(read(path), "new");
    EXPECT_NE(notice.find("owner"), std::string::npos) << notice;
    EXPECT_NE(notice.find("group"), std::string::npos) << notice;
    // The child inherits the umask, which would usually cut 0666 down to 0644 for a new file, so
    // an exact match shows that the mode was set on purpose.
    EXPECT_EQ(lstatOf(path).st_mode & 07777, 0666u) << "the mode is kept all the same";
}

// The folder is flushed after the rename, when the new contents are already in place. The error
// therefore belongs in the notice, while failure stays empty. The text looked for is the C
// library's message for EIO.
TEST_F(ReplaceFileTest, AFolderThatCannotBeFlushedIsReported)
{
    const std::string path = at("table.csv");
    write(path, "old");
    folderFlushFails = true;
    const ReplaceResult result = ReplaceFileWhole(path, "new", LinkPolicy::WriteTarget);
    folderFlushFails = false;
    EXPECT_EQ(result.failure, "") << "the rename is done: the file is replaced";
    EXPECT_EQ(read(path), "new");
    EXPECT_NE(result.notice.find("Input/output error"), std::string::npos) << result.notice;
}

TEST_F(ReplaceFileTest, AChainOfLinksIsWrittenThroughToTheFileItEndsAt)
{
    ASSERT_EQ(::mkdir(at("sub").c_str(), 0755), 0);
    const struct {
        const char* name;
        // Made in this order, and each target is stored as plain text that is resolved from the
        // folder the link lies in. "sub/l" pointing to "../real3.csv" therefore ends at real3.csv
        // in the test's folder.
        std::vector<std::pair<const char*, const char*>> links; // name, target
        const char* chosen;
        const char* written;
    } cases[] = {
        {"one link", {{"l1", "real1.csv"}}, "l1", "real1.csv"},
        {"two links", {{"l2", "real2.csv"}, {"l1", "l2"}}, "l1", "real2.csv"},
        {"a relative link in another folder", {{"sub/l", "../real3.csv"}, {"l3", "sub/l"}}, "l3", "real3.csv"},
        {"a chain to a file not yet there", {{"m2", "made.csv"}, {"m1", "m2"}}, "m1", "made.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case the chain ends at a name that does not exist, so the replacing has to
        // create made.csv there and not put a file in place of m1.
        if (std::string(c.name) != "a chain to a file not yet there")
            write(at(c.written), "old");
        for (const auto& [name, target] : c.links)
            ASSERT_EQ(::symlink(target, at(name).c_str()), 0) << name;
        const ReplaceResult result = ReplaceFileWhole(at(c.chosen), "new", LinkPolicy::WriteTarget);
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(read(at(c.written)), "new");
        for (const auto& [name, target] : c.links)
            EXPECT_TRUE(S_ISLNK(lstatOf(at(name)).st_mode)) << name << " is still a link";
        // The first two cases both use the name l1, and symlink fails on a name that is taken.
        for (const auto& [name, target] : c.links)
            ASSERT_EQ(::unlink(at(name).c_str()), 0);
    }

    // Forty links are followed; one more is refused, as is a loop.
    write(at("end.csv"), "old");
    // Builds c1 to end.csv, c2 to c1 and so on, so opening cN follows N links. The literal names
    // c40 and c41 and the message below hold for a MostLinksFollowed of 40 and must change with
    // it.
    std::string previous = "end.csv";
    for (int i = 1; i <= MostLinksFollowed + 1; ++i) {
        const std::string name = "c" + std::to_string(i);
        ASSERT_EQ(::symlink(previous.c_str(), at(name).c_str()), 0);
        previous = name;
    }
    EXPECT_EQ(ReplaceFileWhole(at("c40"), "forty", LinkPolicy::WriteTarget).failure, "");
    EXPECT_EQ(read(at("end.csv")), "forty");
    const std::string tooMany = ReplaceFileWhole(at("c41"), "41", LinkPolicy::WriteTarget).failure;
    EXPECT_NE(tooMany.find("more than 40 links"), std::string::npos) << tooMany;
    // The refused call must not have touched the file at the end of the chain.
    EXPECT_EQ(read(at("end.csv")), "forty");

    // symlink does not ask whether its target exists, so the first half of the loop can be made
    // before the second.
    ASSERT_EQ(::symlink("loop2", at("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", at("loop2").c_str()), 0);
    const std::string loop = ReplaceFileWhole(at("loop1"), "x", LinkPolicy::WriteTarget).failure;
    EXPECT_NE(loop.find("loop"), std::string::npos) << loop;
    EXPECT_TRUE(S_ISLNK(lstatOf(at("loop1")).st_mode));
    EXPECT_TRUE(S_ISLNK(lstatOf(at("loop2")).st_mode));
}

// Runs each kind of node under both policies, and also behind two links where links are written
// through. Each round expects a failure that names the reason, and the same node afterwards.
TEST_F(ReplaceFileTest, WhatIsNoRegularFileOrMayNotBeWrittenIsRefusedAndKept)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        // Makes the node at the given path; false means that a system call failed, with errno
        // telling why.
        std::function<bool(const std::string&)> make;
        const char* because; // in the failure
    };
    const Case kinds[] = {
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, "FIFO"},
        // A node of our own for the null device: as root, writing through
        // to /dev/null's like must not replace it.
        {"device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; },
         "device"},
        {"socket",
         [](const std::string& p) {
             // Binding the socket creates its node in the folder, and the node stays after the
             // descriptor is closed.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path is short, about a hundred bytes; copying one less than its size into the
             // zeroed struct keeps a terminator in any case.
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         "socket"},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }, "folder"},
        {"file nobody may write",
         [](const std::string& p) {
             write(p, "old");
             // Root may write a file whatever its mode, yet the refusal is expected for root too,
             // so it has to rest on the mode bits and not on a failed open.
             return ::chmod(p.c_str(), 0444) == 0;
         },
         "may not be written"},
    };
    for (const Case& kind : kinds) {
        for (const LinkPolicy policy : {LinkPolicy::WriteTarget, LinkPolicy::ReplaceLink}) {
            for (const bool throughLinks : {false, true}) {
                if (throughLinks && policy == LinkPolicy::ReplaceLink)
                    continue; // the link itself is replaced then
                SCOPED_TRACE(std::string(kind.name) + (throughLinks ? " behind two links" : "")
                             + (policy == LinkPolicy::WriteTarget ? ", written through" : ", link replaced"));
                const std::string node = at("node");
                // Making a device node takes root's rights, so an ordinary user skips that kind.
                // Any other kind that cannot be made is an error of the test.
                if (!kind.make(node)) {
                    ASSERT_EQ(std::string(kind.name), "device") << std::strerror(errno);
                    ASSERT_FALSE(root) << "root may make a device";
                    continue;
                }
                const struct stat before = lstatOf(node);
                std::string chosen = node;
                if (throughLinks) {
                    ASSERT_EQ(::symlink("node", at("inner").c_str()), 0);
                    ASSERT_EQ(::symlink("inner", at("outer").c_str()), 0);
                    chosen = at("outer");
                }
                const ReplaceResult result = ReplaceFileWhole(chosen, "new", policy);
                EXPECT_NE(result.failure.find(kind.because), std::string::npos) << result.failure;
                const struct stat after = lstatOf(node);
                EXPECT_EQ(after.st_mode, before.st_mode);
                // A new node could have the same mode; only the inode number shows that the old
                // one is still there.
                EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
                // Only the regular file is read back: opening a FIFO for reading would block until
                // somebody opened it for writing.
                if (S_ISREG(after.st_mode)) {
                    EXPECT_EQ(read(node), "old");
                }
                // The second pattern takes the hidden names but not "." and "..". A pattern that
                // matches nothing reaches rm as it stands, and -f passes over it. The next round
                // needs the names node, inner and outer free again.
                const std::string command = "rm -rf '" + folder + "'/* '" + folder + "'/.[!.]*";
                ASSERT_EQ(std::system(command.c_str()), 0);
                EXPECT_EQ(names(), std::vector<std::string>{}) << "nothing is left beside it";
            }
        }
    }
}

// A leftover is named by a dot, the file's name, the writer's process id, a number and ".new", as
// in ".Ostrel.cal.4711.0.new". Each name kept below breaks that form in one place or has an id
// that cannot be taken for an ended process.
TEST_F(ReplaceFileTest, LeftoversOfEndedProcessesAreRemovedAndNothingElse)
{
    const std::string dead = std::to_string(EndedProcess());
    const std::string living = std::to_string(::getpid());
    write(at("Ostrel.cal"), "2.500\r\n");
    struct Case {
        std::string name;
        bool removed;
    };
    // The twenty-digit id is larger than any 64-bit integer, so it must be turned down as a number
    // and not wrap round to some id that happens to be free.
    const std::vector<Case> files = {
        {".Ostrel.cal." + dead + ".0.new", true},
        {".Ostrel.cal." + dead + ".17.new", true},
        {".Ostrel.cal." + living + ".0.new", false}, // its writer still runs
        {".Ostrel.cal.0.0.new", false},              // no process has the id 0
        {".Ostrel.cal.-1.0.new", false},
        {".Ostrel.cal." + dead + ".x.new", false},
        {".Ostrel.cal." + dead + "..new", false},
        {".Ostrel.cal." + dead + ".0.new.swp", false},
        {".Ostrel.cal." + dead + ".0.old", false},
        {"Ostrel.cal." + dead + ".0.new", false},
        {".Other.cal." + dead + ".0.new", false},
        {".Ostrel.cal.99999999999999999999.0.new", false},
    };
    for (const Case& file : files)
        write(at(file.name), "1.000\r\n");
    // Only regular files: a link or a folder of a leftover's name stays.
    const std::string link = ".Ostrel.cal." + dead + ".1.new";
    const std::string subfolder = ".Ostrel.cal." + dead + ".2.new";
    ASSERT_EQ(::symlink("Ostrel.cal", at(link).c_str()), 0);
    ASSERT_EQ(::mkdir(at(subfolder).c_str(), 0755), 0);

    // The names come back without the folder. A folder is listed in no particular order, so both
    // lists are sorted before they are compared.
    std::vector<std::string> removed = RemoveLeftoverFiles(at("Ostrel.cal"));
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected;
    for (const Case& file : files) {
        SCOPED_TRACE(file.name);
        // access fails when the name is gone, so the left side is true for a removed file.
        EXPECT_EQ(::access(at(file.name).c_str(), F_OK) != 0, file.removed);
        if (file.removed)
            expected.push_back(file.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(S_ISLNK(lstatOf(at(link)).st_mode));
    EXPECT_TRUE(S_ISDIR(lstatOf(at(subfolder)).st_mode));
    EXPECT_EQ(read(at("Ostrel.cal")), "2.500\r\n");
    EXPECT_EQ(RemoveLeftoverFiles(at("missing/Ostrel.cal")), std::vector<std::string>{}) << "no such folder";
}

} // namespace
