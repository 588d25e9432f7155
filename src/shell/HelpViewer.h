// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help file and its viewer. "Ostrel.hlp" is an HTML document whose
// topics are anchors: "SHM_contents0001" (using the scope) and
// "SHM_contents0015" (calibration).

#include <QDialog>
#include <QString>
#include <QStringList>

class QTextBrowser;

/// The folder searched for the help file: the installed data folder, found
/// from \a executableFolder (bin/../share/ostrel for any install prefix),
/// when it exists; otherwise, for a program run from its build tree,
/// \a executableFolder itself. Never the working folder: a help file that
/// happens to lie there is not ours.
QStringList HelpFolders(const QString& executableFolder);
/// The folders searched for this program's help file.
QStringList HelpFolders();

/// The path of the first file \a name in HelpFolders(), or an empty string.
QString FindHelpFile(const QString& name = QStringLiteral("Ostrel.hlp"));

/// What ShowHelpTopic finds: the file's path, or the message telling which
/// file is missing and where it was looked for (exactly one is not empty).
struct HelpLookupResult {
    QString path;
    QString error;
};
HelpLookupResult HelpLookup(const QString& name = QStringLiteral("Ostrel.hlp"));

/// The help window: the whole help file in a browser, scrolled to a topic.
/// The browser loads no resource but the help file's own pictures (relative
/// names of files beside it, of at most HelpFileLimits::LargestPictureSide
/// pixels each way and HelpFileLimits::MostPicturePixels together) and opens
/// no other document: links inside the file scroll to their anchor, web
/// links go to the desktop's browser.
class THelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);

    /// Shows the window with the file at \a path, scrolled to the anchor
    /// \a topic; false (and the window not shown) when the file cannot be
    /// read or is refused by CheckHelpFile, and then \a why, when given,
    /// says why.
    bool ShowTopic(const QString& path, const QString& topic, QString* why = nullptr);

    QTextBrowser* Browser = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LeaveRoomBelowLastTopic();
};

/// Opens the one help window (making it if needed, raising it if shown) at
/// \a topic of the help file \a name, over \a parent, and returns it. When
/// the file is missing it opens a warning naming the file and the folders
/// searched, without waiting for it to be closed, and returns nullptr.
THelpViewer* ShowHelpTopic(QWidget* parent, const QString& topic,
                           const QString& name = QStringLiteral("Ostrel.hlp"));
