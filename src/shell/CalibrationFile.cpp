// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CalibrationFile.h"

#include "common/NumberText.h"

#include <QFile>
#include <QSaveFile>

double ReadCalibrationFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1.0;
    QByteArray line = file.readLine(4096);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    double value = 1.0;
    if (line.isEmpty() || !ParseNumber(std::string_view(line.constData(), line.size()), value))
        return 1.0;
    return value;
}

bool WriteCalibrationFile(const QString& path, double factor)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = FormatFixed(factor, 3) + "\r\n";
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
