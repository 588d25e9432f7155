// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Export of what the main window shows: the screen area as a PNG picture or
// on the clipboard, and the sweep as a CSV table, with the keys that ask for
// them.

#include <QImage>
#include <QObject>
#include <QString>

#include <string>

class TMainForm;
class QWidget;

/// The screen area as the user sees it: the screen with the markers over it,
/// 442 × 401 pixels.
QImage ScreenPictureOf(const TMainForm& form);

/// The CSV table of the sweep the form's last buffer cycle drew, from the
/// display buffer (header only when that cycle drew none). See SweepTable.
std::string SweepTableOf(const TMainForm& form);

/// Writes \a image as a PNG file at \a path, replacing any file there whole
/// (see ReplaceFileWhole): a chain of links is written through to the file
/// it ends at; what is not a regular file, and a file whose mode bits forbid
/// writing it, are refused. Returns an empty string, or the reason it
/// failed; \a notice, when given, receives what could not be kept of the
/// old file although it was replaced (empty when all went well).
QString WritePicture(const QImage& image, const QString& path, QString* notice = nullptr);

/// Writes \a text to \a path the same way; an empty string or the reason.
QString WriteTable(const std::string& text, const QString& path, QString* notice = nullptr);

/// Tells the user over \a parent, in a window titled \a caption, why
/// writing \a path failed (\a failure), or what went wrong although it was
/// written (\a notice); nothing when both are empty.
void ReportSave(QWidget* parent, const QString& caption, const QString& path, const QString& failure,
                const QString& notice);

/// The folder a file window starts in for the working directory: its own
/// name, or "/proc/self/cwd" when that name is not valid UTF-8 text (a file
/// window cannot name such a folder, and would start somewhere else).
QString WorkingFolderForFileWindows();

/// The screen area of \a form as a PNG file; an empty string or the reason.
QString SaveScreenPicture(const TMainForm& form, const QString& path);

/// The sweep of \a form as a CSV file; an empty string or the reason.
QString SaveSweepTable(const TMainForm& form, const QString& path);

/// A file window asking where to save: it offers \a defaultName in
/// \a folder (the working directory when empty), and remembers there the
/// folder chosen. An empty string when cancelled. Where \a filter offers
/// several kinds of file, the one chosen gives its suffix to a name typed
/// without one and to the name offered; \a chosenFilter (if given) gets it.
QString AskSavePath(QWidget* parent, QString& folder, const QString& caption, const QString& filter,
                    const QString& defaultName, const QString& suffix, QString* chosenFilter = nullptr);

/// The suffix of a file window's filter such as "WAV sound (*.wav)": its
/// first pattern's ("wav"); empty when it has none.
QString FilterSuffix(const QString& filter);

/// A name that sorts by the time it was taken, such as
/// "Ostrel-screen-20240131-154502.png".
QString TimedFileName(const QString& what, const QString& suffix);

/// Puts the screen area of \a form on the clipboard as an image.
void CopyScreenPicture(const TMainForm& form);

/// The main window's exports, which its File menu offers (Ctrl+S saves the
/// screen as PNG, Ctrl+E the sweep as CSV, Ctrl+C copies the screen). What is
/// exported is taken when asked for, before the file dialog opens, because
/// buffer cycles go on while it is shown. A child of the form.
class Exporter : public QObject {
    Q_OBJECT
public:
    explicit Exporter(TMainForm& form);

    /// Asks for a file name and saves the screen picture there.
    void SaveScreenAs();
    /// Asks for a file name and saves the sweep table there; says so instead
    /// when no sweep is drawn.
    void SaveSweepAs();
    /// Copies the screen picture to the clipboard.
    void CopyScreen();

private:
    TMainForm& m_form;
    QString m_folder; ///< where the last file was saved; empty: the working directory
};
