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

#include <algorithm>

// The installed data folder as seen from the installed program's folder,
// such as "../share/ostrel".
#ifndef OSTREL_DATA_DIR_FROM_BIN
#define OSTREL_DATA_DIR_FROM_BIN ""
#endif

QStringList HelpFolders()
{
    QStringList folders{QDir::currentPath(), QCoreApplication::applicationDirPath()};
    const QString dataDir = QStringLiteral(OSTREL_DATA_DIR_FROM_BIN);
    if (!dataDir.isEmpty())
        folders << QCoreApplication::applicationDirPath() + QLatin1Char('/') + dataDir;
    for (QString& folder : folders)
        folder = QDir::cleanPath(folder);
    folders.removeDuplicates();
    return folders;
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

THelpViewer::THelpViewer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Ostrel Help"));
    setModal(false);
    setSizeGripEnabled(true);
    resize(560, 480);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    Browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
}

bool THelpViewer::ShowTopic(const QString& path, const QString& topic)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Shown first, so that the browser has its size when the text is laid
    // out and scrolled.
    show();
    Browser->setSearchPaths({QFileInfo(path).absolutePath()});
    Browser->setHtml(QString::fromUtf8(file.readAll()));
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
