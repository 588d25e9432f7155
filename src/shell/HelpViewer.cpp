// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HelpViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include <QDesktopServices>
#include <QImage>
#include <QUrl>

#include <algorithm>
#include <cctype>

// The installed data folder as seen from the installed program's folder,
// such as "../share/ostrel".
#ifndef OSTREL_DATA_DIR_FROM_BIN
#define OSTREL_DATA_DIR_FROM_BIN ""
#endif

QStringList HelpFolders(const QString& executableFolder, const QString& workingFolder)
{
    const QString fromBin = QStringLiteral(OSTREL_DATA_DIR_FROM_BIN);
    if (!fromBin.isEmpty()) {
        const QString installed = QDir::cleanPath(executableFolder + QLatin1Char('/') + fromBin);
        // An installed program reads only its own help file, never one that
        // happens to lie in the folder it was started from.
        if (QFileInfo(installed).isDir())
            return {installed};
    }
    QStringList folders{QDir::cleanPath(executableFolder), QDir::cleanPath(workingFolder)};
    folders.removeDuplicates();
    return folders;
}

QStringList HelpFolders()
{
    return HelpFolders(QCoreApplication::applicationDirPath(), QDir::currentPath());
}

QString FindHelpFile(const QString& name)
{
    for (const QString& folder : HelpFolders()) {
        const QFileInfo file(QDir(folder), name);
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

HelpLookupResult HelpLookup(const QString& name)
{
    HelpLookupResult result;
    result.path = FindHelpFile(name);
    if (result.path.isEmpty()) {
        result.error = QStringLiteral("The help file \"%1\" was not found.\n\nLooked in:\n").arg(name);
        for (const QString& folder : HelpFolders())
            result.error += QStringLiteral("    ") + QDir::toNativeSeparators(folder) + QLatin1Char('\n');
    }
    return result;
}

namespace {

/// A browser for the help file alone. Qt's own would read any file a name
/// in the document points to (/dev/zero without end) and follow links to
/// other documents.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    /// The folder of the help file: its pictures are read from there.
    void setFolder(const QString& folder) { m_folder = QDir(folder).canonicalPath(); }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // A refusal must still be a value: an empty answer would let the
        // document read the file itself.
        const QVariant refused = type == QTextDocument::ImageResource ? QVariant(QImage()) : QVariant(QByteArray());
        if (type != QTextDocument::ImageResource || m_folder.isEmpty() || !name.isRelative()
            || !name.scheme().isEmpty())
            return refused;
        const QString relative = name.path();
        if (relative.isEmpty() || QDir::isAbsolutePath(relative))
            return refused;
        const QString canonical = QFileInfo(QDir(m_folder).filePath(relative)).canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(m_folder + QLatin1Char('/')))
            return refused;
        const QFileInfo target(canonical);
        if (!target.isFile() || target.size() > LargestHelpFile)
            return refused;
        const QImage picture(canonical);
        return picture.isNull() ? refused : QVariant(picture);
    }

private:
    QString m_folder;
};

// How deep tables, lists and blocks nest in \a html, counted from their tags.
int NestingDepth(const QByteArray& html)
{
    static const QByteArrayList nesting{"table", "ul", "ol", "dl", "div", "blockquote"};
    int depth = 0;
    int deepest = 0;
    for (qsizetype i = html.indexOf('<'); i >= 0; i = html.indexOf('<', i + 1)) {
        qsizetype at = i + 1;
        const bool closing = at < html.size() && html[at] == '/';
        if (closing)
            ++at;
        qsizetype end = at;
        while (end < html.size() && std::isalpha(static_cast<unsigned char>(html[end])))
            ++end;
        if (!nesting.contains(html.mid(at, end - at).toLower()))
            continue;
        depth = closing ? std::max(0, depth - 1) : depth + 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

} // namespace

THelpViewer::THelpViewer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Ostrel Help"));
    setModal(false);
    setSizeGripEnabled(true);
    resize(560, 480);

    Browser = new HelpBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links inside the file scroll to their anchor; web links open in the
    // desktop's browser; nothing else is followed.
    Browser->setOpenLinks(false);
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https")
            || link.scheme() == QLatin1String("mailto"))
            QDesktopServices::openUrl(link);
        else if (link.isRelative() && link.path().isEmpty() && !link.fragment().isEmpty())
            Browser->scrollToAnchor(link.fragment());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
}

bool THelpViewer::ShowTopic(const QString& path, const QString& topic)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > LargestHelpFile)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray html = file.read(LargestHelpFile + 1);
    if (html.size() > LargestHelpFile || NestingDepth(html) > DeepestHelpNesting)
        return false;
    // Shown first, so that the browser has its size when the text is laid
    // out and scrolled.
    show();
    static_cast<HelpBrowser*>(Browser)->setFolder(info.absolutePath());
    Browser->setHtml(QString::fromUtf8(html));
    LeaveRoomBelowLastTopic();
    Browser->scrollToAnchor(topic);
    raise();
    activateWindow();
    return true;
}

void THelpViewer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LeaveRoomBelowLastTopic();
}

// Blank space below the last topic, as much as it takes to scroll that
// topic's heading to the top of the window.
void THelpViewer::LeaveRoomBelowLastTopic()
{
    QTextDocument* document = Browser->document();
    QTextBlock heading = document->lastBlock();
    while (heading.isValid() && heading.blockFormat().headingLevel() != 1)
        heading = heading.previous();
    if (!heading.isValid())
        return;
    QTextFrame* root = document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const qreal topicHeight =
        layout->documentSize().height() - format.bottomMargin() - layout->blockBoundingRect(heading).top();
    const qreal room = std::max(document->documentMargin(), Browser->viewport()->height() - topicHeight);
    if (qAbs(format.bottomMargin() - room) < 1)
        return;
    format.setBottomMargin(room);
    root->setFrameFormat(format);
}

THelpViewer* ShowHelpTopic(QWidget* parent, const QString& topic, const QString& name)
{
    static QPointer<THelpViewer> viewer;

    const HelpLookupResult found = HelpLookup(name);
    QString error = found.error;
    if (error.isEmpty()) {
        if (!viewer) {
            viewer = new THelpViewer(parent);
            viewer->setAttribute(Qt::WA_DeleteOnClose);
        } else if (viewer->parentWidget() != parent) {
            // Over the window that asks, so that a modal caller does not
            // block it.
            const QRect geometry = viewer->geometry();
            viewer->setParent(parent, viewer->windowFlags());
            viewer->setGeometry(geometry);
        }
        if (viewer->ShowTopic(found.path, topic))
            return viewer;
        error = QStringLiteral("The help file \"%1\" could not be read.").arg(QDir::toNativeSeparators(found.path));
    }
    // Not waiting for the box keeps the caller (and a modal caller's
    // measurement loop) running.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ostrel Help"), error, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("HelpMissingBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return nullptr;
}
