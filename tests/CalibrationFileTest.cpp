// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CalibrationFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

namespace {

// Exercises ReadCalibrationFile and WriteCalibrationFile on real files in a temporary folder that
// is new for each test. A test puts content or a special node at path(), calls the functions, then
// checks the returned factor, the raw bytes and often what else lies in the folder. A read that
// finds no usable factor gives 1.0. A write either replaces whatever name stands at the path or
// returns false and leaves the old state as it was.
class CalibrationFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("Ostrel.cal"); }
    // Returns void because ASSERT_TRUE needs that; a failed open ends this helper, not the calling
    // test. The bytes reach the disk when the local QFile closes on return.
    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker text keeps a file that cannot be opened apart from an empty one, so a comparison
    // fails with a telling value.
    QByteArray read() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST_F(CalibrationFile, ReadsTheFirstLineOrFallsBackToOne)
{
    // Spaces before the number are skipped, but one after it spoils the line: "  2.25" gives 2.25
    // and "2.25 " gives 1.0. A stored 0 is a real factor, not a fallback.
    struct Case {
        QByteArray content;
        double factor;
    } const cases[] = {
        {"1.5\r\n", 1.5},     {"  2.25\r\n", 2.25}, {"2.25 \r\n", 1.0}, {"abc\r\n", 1.0},
        {"1,5\r\n", 1.0},     {"\r\n", 1.0},        {"", 1.0},          {"0\r\n", 0.0},
        {"-1.2\r\n", -1.2},   {"3.5\r\n9\r\n", 3.5}, {"4.125", 4.125},   {"1.75\n", 1.75},
        {"1e999\r\n", 1.0},   {"-1e999\r\n", 1.0},  {"nan\r\n", 1.0},
        // Factors the readouts cannot show read as no factor at all.
        {"100000.000\r\n", 100000.0}, {"-100000.000\r\n", -100000.0}, {"100000.001\r\n", 1.0},
        {"-100000.001\r\n", 1.0},     {"3.15e303\r\n", 1.0},          {"1e6\r\n", 1.0},
    };
    for (const Case& c : cases) {
        write(c.content);
        EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), c.factor) << c.content.toStdString();
    }
}

TEST_F(CalibrationFile, MissingFileGivesOne)
{
    EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), 1.0);
}

TEST_F(CalibrationFile, WritesThreeDecimalsAndALineEndThatReadsBack)
{
    // Rounding is to the nearest thousandth, so 1.23456 comes back as 1.235. 0.0004 becomes
    // "0.000" and reads back as 0, not as the fallback 1.
    struct Case {
        double factor;
        QByteArray text;
        double readBack;
    } const cases[] = {
        {1.0, "1.000\r\n", 1.0},       {0.41, "0.410\r\n", 0.41},   {12.5, "12.500\r\n", 12.5},
        {2.0, "2.000\r\n", 2.0},       {1.23456, "1.235\r\n", 1.235}, {0.0004, "0.000\r\n", 0.0},
        {-1.2, "-1.200\r\n", -1.2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteCalibrationFile(path(), c.factor));
        EXPECT_EQ(read(), c.text);
        EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), c.readBack);
    }
}

TEST_F(CalibrationFile, AFactorOutsideTheRangeIsNotWritten)
{
    // A known old content shows that a refused write changes nothing.
    write("2.500\r\n");
    for (const double factor : {100000.001, -100000.001, 3.15e303}) {
        std::string why;
        EXPECT_FALSE(WriteCalibrationFile(path(), factor, &why)) << factor;
        // The message has to name the limit.
        EXPECT_NE(why.find("100000"), std::string::npos) << why;
        EXPECT_EQ(read(), "2.500\r\n");
    }
    // The limit itself still counts as inside the range.
    ASSERT_TRUE(WriteCalibrationFile(path(), -100000.0));
    EXPECT_EQ(read(), "-100000.000\r\n");
}

TEST_F(CalibrationFile, ReplacesTheOldFileWholeAndLeavesNoTemporaryFile)
{
    // Longer than the new text, so writing over it without truncating would leave a tail behind.
    write("7.000\r\nan old second line\r\n");
    ASSERT_TRUE(WriteCalibrationFile(path(), 1.5));
    EXPECT_EQ(read(), "1.500\r\n");
    // Hidden files too: the new file is written as ".Ostrel.cal.<pid>.<n>.new".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Ostrel.cal"});
}

TEST_F(CalibrationFile, AFileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    const QString missingFolder = dir.filePath("missing/Ostrel.cal");
    EXPECT_FALSE(WriteCalibrationFile(missingFolder, 2.0));
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(CalibrationFile, AnyNumberOfLeadingSpacesIsAllowed)
{
    // The number stands far into the first line, so a reader that takes only a fixed-size piece
    // would miss it. The 1.0 on the second line must not be taken instead.
    for (const int spaces : {4095, 4096, 100000}) {
        write(QByteArray(spaces, ' ') + "2.5\r\n1.0\r\n");
        EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), 2.5) << spaces << " spaces";
    }
    write(QByteArray(100000, ' ') + "\r\n");
    EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), 1.0) << "spaces alone are no number";
}

TEST_F(CalibrationFile, ALinkIsReadThroughButReplacedItselfNeverWrittenThrough)
{
    const QString target = dir.filePath("shared.cal");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("2.500\r\n");
    }
    ASSERT_TRUE(QFile::link(target, path()));
    EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), 2.5);

    // The link at path() gives way to a regular file, while the target keeps its 2.500.
    ASSERT_TRUE(WriteCalibrationFile(path(), 1.5));
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(read(), "1.500\r\n");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "2.500\r\n") << "the link's target was written";
}

TEST_F(CalibrationFile, ALinkToADeviceOrAFifoGivesOneAndOnlyTheLinkIsReplaced)
{
    // The link points at a node of our own, like /dev/null: a writer that
    // wrongly writes through it spoils only this one.
    const QByteArray node = QFile::encodeName(dir.filePath("node"));
    // Making a device node needs privilege; EPERM is the one failure accepted here, and a FIFO is
    // then used.
    if (::mknod(node.constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        ASSERT_EQ(errno, EPERM);
        ASSERT_EQ(::mkfifo(node.constData(), 0666), 0) << "without root, a FIFO stands in for the device";
    }
    // lstat looks at the node itself. Its type is recorded because either kind may have been made.
    struct stat before{};
    ASSERT_EQ(::lstat(node.constData(), &before), 0);
    ASSERT_TRUE(QFile::link(QFile::decodeName(node), path()));

    EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), 1.0);
    ASSERT_TRUE(WriteCalibrationFile(path(), 2.0));
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(read(), "2.000\r\n");
    struct stat after{};
    ASSERT_EQ(::lstat(node.constData(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the link's target was replaced";
}

TEST_F(CalibrationFile, AFileNobodyMayWriteIsLeftAlone)
{
    write("2.500\r\n");
    // Replacing a file by rename needs write permission on the folder, not on the file, so the
    // file's own mode must be respected for this write to fail.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), 2.5);
    EXPECT_FALSE(WriteCalibrationFile(path(), 1.0));
    EXPECT_EQ(read(), "2.500\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Ostrel.cal"});
}

TEST_F(CalibrationFile, AFifoAFolderOrADeviceIsNeitherReadNorReplaced)
{
    const QByteArray name = QFile::encodeName(path());
    struct Case {
        const char* what;
        // Run inside the loop, not when the table is built, since all three nodes take the same
        // name in turn.
        std::function<bool()> make;
        mode_t type;
    } const cases[] = {
        // A FIFO with no writer would block an ordinary open for ever.
        {"FIFO", [&] { return ::mkfifo(name.constData(), 0644) == 0; }, S_IFIFO},
        {"folder", [&] { return ::mkdir(name.constData(), 0755) == 0; }, S_IFDIR},
        {"device", [&] { return ::mknod(name.constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; }, S_IFCHR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make()) {
            ASSERT_EQ(errno, EPERM) << "only a device needs root to be made";
            std::printf("no %s made without root\n", c.what);
            continue;
        }
        // This must return at once, even for the FIFO that has no writer.
        EXPECT_DOUBLE_EQ(ReadCalibrationFile(path()), 1.0);
        EXPECT_FALSE(WriteCalibrationFile(path(), 2.0));
        struct stat after{};
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, c.type);
        // remove() deletes an empty folder as well as a file or node, which frees the name for the
        // next case.
        ASSERT_EQ(::remove(name.constData()), 0);
    }
}

TEST_F(CalibrationFile, AFailedWriteKeepsTheOldFileAndLeavesNothingBeside)
{
    write("2.500\r\n");
    // A file-size limit of 3 bytes makes the write of "1.000\r\n" fail the
    // way a full disk does.
    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit drops. The hard limit stays, so the saved value can be set again without
    // privilege.
    tiny.rlim_cur = 3;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is kept and checked later, because the limit holds for the whole process and
    // would also hit test output sent to a file.
    const bool written = WriteCalibrationFile(path(), 1.0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(read(), "2.500\r\n");
    // The partly written temporary file must be gone too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Ostrel.cal"});
}
