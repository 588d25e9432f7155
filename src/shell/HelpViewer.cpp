// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HelpViewer.h"

#include "shell/HelpFileCheck.h"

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
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <string>

// The installed data folder as seen from the installed program's folder,
// such as "../share/ostrel".
#ifndef OSTREL_DATA_DIR_FROM_BIN
#define OSTREL_DATA_DIR_FROM_BIN ""
#endif

QStringList HelpFolders(const QString& executableFolder)
{
    const QString fromBin = QStringLiteral(OSTREL_DATA_DIR_FROM_BIN);
    if (!fromBin.isEmpty()) {
        const QString installed = QDir::cleanPath(executableFolder + QLatin1Char('/') + fromBin);
        if (QFileInfo(installed).isDir())
            return {installed};
    }
    return {QDir::cleanPath(executableFolder)};
}

QStringList HelpFolders()
{
    return HelpFolders(QCoreApplication::applicationDirPath());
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

    /// The folder of the help file: its pictures are read from there, as
    /// many as HelpFileLimits::MostPicturePixels allows.
    void setFolder(const QString& folder)
    {
        m_folder = QDir(folder).canonicalPath();
        m_pixelsLeft = HelpFileLimits::MostPicturePixels;
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // A refusal must still be a value that is not empty: for an empty
        // answer, or an empty picture, the document reads the file itself,
        // by its name as written or from the working folder. A refused
        // picture is one transparent pixel.
        static const QImage nothing = [] {
            QImage pixel(1, 1, QImage::Format_ARGB32);
            pixel.fill(Qt::transparent);
            return pixel;
        }();
        const QVariant refused = type == QTextDocument::ImageResource ? QVariant(nothing) : QVariant(QByteArray(" "));
        if (type != QTextDocument::ImageResource || m_folder.isEmpty() || !name.isRelative()
            || !name.scheme().isEmpty())
            return refused;
        const QString relative = name.path();
        if (relative.isEmpty() || QDir::isAbsolutePath(relative))
            return refused;
        const QString canonical = QFileInfo(QDir(m_folder).filePath(relative)).canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(m_folder + QLatin1Char('/')))
            return refused;
        if (!QFileInfo(canonical).isFile())
            return refused;
        // Its size from the header, before anything is decoded.
        QImageReader reader(canonical);
        const QSize size = reader.size();
        const long long pixels = static_cast<long long>(size.width()) * size.height();
        if (!size.isValid() || size.width() > HelpFileLimits::LargestPictureSide
            || size.height() > HelpFileLimits::LargestPictureSide || pixels > m_pixelsLeft)
            return refused;
        const QImage picture = reader.read();
        if (picture.isNull())
            return refused;
        m_pixelsLeft -= pixels;
        return picture;
    }

private:
    QString m_folder;
    long long m_pixelsLeft = 0;
};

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

bool THelpViewer::ShowTopic(const QString& path, const QString& topic, QString* why)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("it cannot be read");
        return false;
    }
    // One byte more than the largest accepted, so that a larger file is seen.
    const QByteArray html = file.read(static_cast<qint64>(HelpFileLimits::LargestFile) + 1);
    const std::string refused =
        CheckHelpFile(std::string_view(html.constData(), static_cast<std::size_t>(html.size())));
    if (!refused.empty()) {
        if (why)
            *why = QString::fromStdString(refused);
        return false;
    }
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
        QString why;
        if (viewer->ShowTopic(found.path, topic, &why))
            return viewer;
        error = QStringLiteral("The help file \"%1\" cannot be shown: %2.").arg(QDir::toNativeSeparators(found.path), why);
    }
    // Not waiting for the box keeps the caller (and a modal caller's
    // measurement loop) running.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ostrel Help"), error, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("HelpMissingBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return nullptr;
}
