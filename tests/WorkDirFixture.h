// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private working directory (where the calibration file lives) and the
// scripted capture device installed in place of the sound card.

#include "support/ScriptedWaveIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class WorkDirFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString previousDir = QDir::currentPath();
    ScriptedWaveIn device;
    WaveInBackend* previousBackend = nullptr;

    void SetUp() override
    {
        QDir::setCurrent(dir.path());
        previousBackend = SetWaveInBackend(&device);
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents();
        SetWaveInBackend(previousBackend);
        QDir::setCurrent(previousDir);
    }
    /// The calibration file's bytes, or "<missing>".
    QByteArray calFile() const
    {
        QFile file(dir.filePath("Ostrel.cal"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void writeCalFile(const QByteArray& text) const
    {
        QFile file(dir.filePath("Ostrel.cal"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};
