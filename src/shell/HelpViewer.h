// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help file and its viewer. "Ostrel.hlp" is an HTML document whose
// topics are anchors: "SHM_contents0001" (using the scope) and
// "SHM_contents0015" (calibration).

#include <QDialog>
#include <QString>
#include <QStringList>

class QTextBrowser;

/// The folders searched for the help file, in order: the working directory,
/// the executable's folder, the installed data folder (found from the
/// executable's folder: bin/../share/ostrel for any install prefix).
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
class THelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);

    /// Shows the window with the file at \a path, scrolled to the anchor
    /// \a topic; false when the file cannot be read.
    bool ShowTopic(const QString& path, const QString& topic);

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
