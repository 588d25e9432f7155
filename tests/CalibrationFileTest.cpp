// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CalibrationFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CalibrationFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("Ostrel.cal"); }
    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST_F(CalibrationFile, ReadsTheFirstLineOrFallsBackToOne)
{
    struct Case {
        QByteArray content;
        double factor;
    } const cases[] = {
        {"1.5\r\n", 1.5},     {"  2.25\r\n", 2.25}, {"2.25 \r\n", 1.0}, {"abc\r\n", 1.0},
        {"1,5\r\n", 1.0},     {"\r\n", 1.0},        {"", 1.0},          {"0\r\n", 0.0},
        {"-1.2\r\n", -1.2},   {"3.5\r\n9\r\n", 3.5}, {"4.125", 4.125},   {"1.75\n", 1.75},
        {"1e999\r\n", 1.0},   {"-1e999\r\n", 1.0},  {"nan\r\n", 1.0},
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

TEST_F(CalibrationFile, ReplacesTheOldFileWholeAndLeavesNoTemporaryFile)
{
    write("7.000\r\nan old second line\r\n");
    ASSERT_TRUE(WriteCalibrationFile(path(), 1.5));
    EXPECT_EQ(read(), "1.500\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Ostrel.cal"});
}

TEST_F(CalibrationFile, AFileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    const QString missingFolder = dir.filePath("missing/Ostrel.cal");
    EXPECT_FALSE(WriteCalibrationFile(missingFolder, 2.0));
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
