// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Exporter.h"

#include "common/ReplaceFile.h"
#include "cycle/CycleGlobals.h"
#include "display/ScreenPicture.h"
#include "display/SweepExport.h"
#include "shell/MainUnit.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMessageBox>
#include <QRegularExpression>

#include <unistd.h>

#include <cstdlib>

// Takes the screen picture or the sweep table from the main window and saves it to a file the user
// names, or copies the picture to the clipboard. The save methods of Exporter take the data first,
// then call AskSavePath, then WritePicture or WriteTable, and pass the outcome to ReportSave.
// WritePicture encodes in memory and hands the bytes to WriteTable, so both kinds of file are
// replaced by the same ReplaceFileWhole call. An empty string means success from the writers, but
// a cancelled dialog from AskSavePath.
QString TimedFileName(const QString& what, const QString& suffix)
{
    // Local time in whole seconds: two names asked for within the same second are equal.
    return QStringLiteral("Ostrel-%1-%2.%3")
        .arg(what, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
}

QString WorkingFolderForFileWindows()
{
    const QString named = QDir::currentPath();
    char* bytes = ::getcwd(nullptr, 0);
    // Bytes that are not valid text do not survive decoding and encoding again, so a difference
    // shows that Qt cannot name the folder. When getcwd fails there is nothing to compare, and
    // Qt's name is used.
    const bool readable = !bytes || QFile::encodeName(named) == QByteArray(bytes);
    // getcwd allocated the buffer itself because it was given none; freeing null after a failure
    // does nothing.
    std::free(bytes);
    // A link Linux keeps to the working directory of the process, reachable whatever bytes the
    // real name has.
    return readable ? named : QStringLiteral("/proc/self/cwd");
}

QString AskSavePath(QWidget* parent, QString& folder, const QString& caption, const QString& filter,
                    const QString& defaultName, const QString& suffix, QString* chosenFilter)
{
    const QString start = folder.isEmpty() ? WorkingFolderForFileWindows() : folder;
    QFileDialog dialog(parent, caption, QDir(start).filePath(defaultName), filter);
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
        const QString wanted = FilterSuffix(chosen);
        // A filter such as "All files (*)" has no suffix to give, so the earlier default stays.
        if (wanted.isEmpty())
            return;
        dialog.setDefaultSuffix(wanted);
        // A name that ends in another offered kind's suffix takes this one's.
        const QStringList names = dialog.selectedFiles();
        if (names.size() != 1)
            return;
        const QFileInfo name(names.constFirst());
        for (const QString& offered : dialog.nameFilters()) {
            const QString other = FilterSuffix(offered);
            // Only a suffix that belongs to another offered kind is exchanged. With CSV and WAV
            // offered, choosing WAV turns "a.b.csv" into "a.b.wav", while "run.2" keeps its
            // ending.
            if (!other.isEmpty() && other != wanted && name.suffix().compare(other, Qt::CaseInsensitive) == 0) {
                dialog.selectFile(name.completeBaseName() + QLatin1Char('.') + wanted);
                return;
            }
        }
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    // Reached only after acceptance: a cancelled dialog leaves the caller's folder and
    // chosenFilter as they were.
    folder = QFileInfo(path).absolutePath();
    if (chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    return path;
}

QString FilterSuffix(const QString& filter)
{
    // The match ends at the first character that is not a letter, digit or underscore, so
    // "*.tar.gz" gives "tar".
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QImage ScreenPictureOf(const TMainForm& form)
{
    return ScreenPicture(form.ScopeCanvas, form.MarkerCanvas);
}

std::string SweepTableOf(const TMainForm& form)
{
    // The geometry describes what the last cycle left in the shared DisplayBuffer, so both must be
    // read before another cycle runs.
    return SweepTable(SweepGeometryOf(form.LastCycle()), DisplayBuffer);
}

QString WritePicture(const QImage& image, const QString& path, QString* notice)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Encoding into memory first means that a failure here returns before any file at the path is
    // touched.
    if (!writer.write(image))
        return writer.errorString();
    // The length is passed along because PNG data contains zero bytes, which would end a C string
    // early.
    return WriteTable(std::string(png.constData(), static_cast<std::size_t>(png.size())), path, notice);
}

QString WriteTable(const std::string& text, const QString& path, QString* notice)
{
    // The user chose the name: a link there means the file it leads to.
    const ReplaceResult result = ReplaceFileWhole(QFile::encodeName(path).toStdString(), text, LinkPolicy::WriteTarget);
    // Assigned on every call, so a notice left from an earlier save is cleared.
    if (notice)
        *notice = QString::fromLocal8Bit(result.notice.c_str());
    return QString::fromLocal8Bit(result.failure.c_str());
}

void ReportSave(QWidget* parent, const QString& caption, const QString& path, const QString& failure,
                const QString& notice)
{
    const QString name = QDir::toNativeSeparators(path);
    // A failure takes precedence over a notice. The notice is set into the middle of a sentence,
    // so it has to be a clause without a full stop.
    if (!failure.isEmpty())
        QMessageBox::warning(parent, caption, QStringLiteral("Could not write \"%1\":\n%2").arg(name, failure));
    else if (!notice.isEmpty())
        QMessageBox::warning(parent, caption, QStringLiteral("\"%1\" was written, but %2.").arg(name, notice));
}

QString SaveScreenPicture(const TMainForm& form, const QString& path)
{
    return WritePicture(ScreenPictureOf(form), path);
}

QString SaveSweepTable(const TMainForm& form, const QString& path)
{
    return WriteTable(SweepTableOf(form), path);
}

void CopyScreenPicture(const TMainForm& form)
{
    QGuiApplication::clipboard()->setImage(ScreenPictureOf(form));
}

// The form is also the parent, so it deletes the exporter along with itself.
Exporter::Exporter(TMainForm& form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("Exporter"));
}

void Exporter::SaveScreenAs()
{
    const QImage picture = ScreenPictureOf(m_form);
    const QString path = AskSavePath(&m_form, m_folder, QStringLiteral("Save screen"), QStringLiteral("PNG image (*.png)"),
                                     TimedFileName(QStringLiteral("screen"), QStringLiteral("png")), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    QString notice;
    const QString failure = WritePicture(picture, path, &notice);
    ReportSave(&m_form, QStringLiteral("Save screen"), path, failure, notice);
}

// Shares m_folder with SaveScreenAs, so each starts where the other last saved.
void Exporter::SaveSweepAs()
{
    // Without a drawn sweep the table would be a header only, so the user is told before being
    // asked for a name.
    if (!m_form.LastCycle().Triggered) {
        QMessageBox::information(&m_form, QStringLiteral("Save sweep"),
                                 QStringLiteral("No sweep was drawn at the last redraw (the trigger is waiting, "
                                                "or nothing is recorded), so there is nothing to save."));
        return;
    }
    const std::string table = SweepTableOf(m_form);
    const QString path = AskSavePath(&m_form, m_folder, QStringLiteral("Save sweep"), QStringLiteral("CSV table (*.csv)"),
                                     TimedFileName(QStringLiteral("sweep"), QStringLiteral("csv")), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString notice;
    const QString failure = WriteTable(table, path, &notice);
    ReportSave(&m_form, QStringLiteral("Save sweep"), path, failure, notice);
}

void Exporter::CopyScreen()
{
    CopyScreenPicture(m_form);
}
