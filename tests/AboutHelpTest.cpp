// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AboutUnit.h"
#include "shell/ProgramResources.h"
#include "shell/HelpFileCheck.h"
#include "shell/HelpViewer.h"
#include "shell/MainUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <string>
#include <set>

#include <gtest/gtest.h>

namespace {

/// Sets the version globals for one test and restores them after it.
class VersionGlobals {
public:
    // The initialisers copy both globals before the body overwrites them, so the destructor still
    // has the earlier texts to put back.
    VersionGlobals(const QString& text, const QString& date) : m_text(VersionText), m_date(VersionDate)
    {
        VersionText = text;
        VersionDate = date;
    }
    // Runs on each way out of a test, also when a failed ASSERT returns early, so the next test in
    // the process finds the globals as they were.
    ~VersionGlobals()
    {
        VersionText = m_text;
        VersionDate = m_date;
    }

private:
    QString m_text, m_date;
};

// The box is not shown here, so the label must already hold its text once the constructor is done.
TEST(AboutBox, VersionLineHasTwoSpacesBeforeTheDate)
{
    VersionGlobals version(QStringLiteral("1.01"), QStringLiteral("5 May 2003"));
    TAboutBox box;
    EXPECT_EQ(box.VersionLabel->text(), QStringLiteral("Version 1.01  (5 May 2003)"));
}

// The box is built before the globals get the expected texts. A label filled in the constructor
// alone would fail: show() has to bring it up to date, as no event loop runs before the check.
TEST(AboutBox, VersionLineFollowsGlobalsSetAfterCreation)
{
    VersionGlobals version{QString(), QString()};
    TAboutBox box;
    VersionText = QStringLiteral("1.01");
    VersionDate = QStringLiteral("5 May 2003");
    box.show();
    EXPECT_EQ(box.VersionLabel->text(), QStringLiteral("Version 1.01  (5 May 2003)"));
}

TEST(AboutBox, CaptionSizeAndControls)
{
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Ostrel"));
    // With minimum and maximum equal to the size itself, the user cannot resize the box, and the
    // fixed geometries below stay valid.
    EXPECT_EQ(box.size(), QSize(300, 320));
    EXPECT_EQ(box.minimumSize(), QSize(300, 320));
    EXPECT_EQ(box.maximumSize(), QSize(300, 320));

    // One row per control. The geometry is relative to the expected parent: ProgramIcon at (8, 64)
    // inside Panel1, itself at (10, 8), lands at (18, 72) in the box.
    struct Control {
        const char* name;
        QWidget* member;
        QWidget* parent;
        QRect geometry;
    };
    const Control controls[] = {
        {"Panel1", box.Panel1, &box, {10, 8, 280, 270}},
        {"ProgramIcon", box.ProgramIcon, box.Panel1, {8, 64, 128, 128}},
        {"VersionLabel", box.VersionLabel, box.Panel1, {8, 8, 265, 17}},
        {"CopyrightLabel", box.CopyrightLabel, box.Panel1, {8, 30, 265, 17}},
        {"DisclaimerLabel", box.DisclaimerLabel, box.Panel1, {144, 82, 128, 110}},
        {"FreeWareLabel", box.FreeWareLabel, box.Panel1, {8, 197, 264, 70}},
        {"OKButton", box.OKButton, &box, {114, 290, 70, 25}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        // ASSERT, not EXPECT, as the lines below dereference the pointer.
        ASSERT_NE(c.member, nullptr);
        // findChild() searches the whole tree under the box, so it also reaches the controls
        // inside Panel1. The check ties each object name to the member that points to the same
        // widget.
        EXPECT_EQ(box.findChild<QWidget*>(QLatin1String(c.name)), c.member);
        EXPECT_EQ(c.member->parentWidget(), c.parent);
        EXPECT_EQ(c.member->geometry(), c.geometry);
    }

    // Label1 is checked apart from the table, because its position is fixed here but its size is
    // not.
    EXPECT_EQ(box.Label1->objectName(), QStringLiteral("Label1"));
    EXPECT_EQ(box.Label1->parentWidget(), box.Panel1);
    EXPECT_EQ(box.Label1->pos(), QPoint(144, 64));
    EXPECT_EQ(box.Label1->text(), QStringLiteral("Disclaimer :"));
    EXPECT_EQ(box.Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(box.Label1->font().underline());

    EXPECT_EQ(box.OKButton->text(), QStringLiteral("OK"));
    // A dialog clicks its default button on Enter; the "Enter pressed" case of
    // EveryWayOutHidesTheWindow rests on this.
    EXPECT_TRUE(box.OKButton->isDefault());

    const QPixmap picture = box.ProgramIcon->pixmap();
    EXPECT_EQ(picture.size(), QSize(128, 128));
    EXPECT_FALSE(picture.hasAlphaChannel());
}

TEST(AboutBox, NoticesAreWrittenAndFitTheirBoxes)
{
    // A known version gives VersionLabel a text of fixed length to measure below.
    VersionGlobals version(QStringLiteral("1.01"), QStringLiteral("5 May 2003"));
    TAboutBox box;
    struct Text {
        QLabel* label;
        Qt::Alignment alignment;
    };
    const Text texts[] = {
        {box.VersionLabel, Qt::AlignHCenter},
        {box.CopyrightLabel, Qt::AlignHCenter},
        {box.DisclaimerLabel, Qt::AlignLeft | Qt::AlignVCenter},
        {box.FreeWareLabel, Qt::AlignHCenter},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.label->objectName().toStdString());
        EXPECT_FALSE(t.label->text().isEmpty());
        EXPECT_TRUE(t.label->wordWrap());
        // Masking compares just the expected flags, so a label may carry further ones: a label
        // listed with AlignHCenter also passes with a vertical flag set.
        EXPECT_EQ(t.label->alignment() & t.alignment, t.alignment);
        // Measures the text wrapped at the label's own width, in a rectangle 1000 high so that the
        // height is free to grow. A single word too long to wrap shows up as excess width, too
        // many lines as excess height: FreeWareLabel, 264 wide, may need at most 70.
        const QRect needed = t.label->fontMetrics().boundingRect(
            QRect(0, 0, t.label->width(), 1000), Qt::TextWordWrap | t.label->alignment(), t.label->text());
        EXPECT_LE(needed.width(), t.label->width());
        EXPECT_LE(needed.height(), t.label->height());
    }
}

TEST(AboutBox, EveryWayOutHidesTheWindow)
{
    // One way of leaving the box, with the dialog result it must leave behind.
    struct Way {
        const char* name;
        std::function<void(TAboutBox&)> act;
        int result;
    };
    const Way ways[] = {
        {"OK clicked", [](TAboutBox& b) { b.OKButton->click(); }, QDialog::Accepted},
        {"Enter pressed",
         [](TAboutBox& b) {
             // The key goes straight to the dialog with sendEvent(), which returns after it is
             // handled, so the test depends neither on keyboard focus nor on an event loop.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QCoreApplication::sendEvent(&b, &key);
         },
         QDialog::Accepted},
        {"window closed", [](TAboutBox& b) { b.close(); }, QDialog::Rejected},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A fresh box for each way, so that no result or hidden state carries over from the one
        // before.
        TAboutBox box;
        // -1 is neither Accepted (1) nor Rejected (0). A new dialog's result is 0, so without this
        // the "window closed" case would pass even if closing set nothing.
        box.setResult(-1);
        box.show();
        ASSERT_TRUE(box.isVisible());
        way.act(box);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), way.result);
    }
}

// The Help button's own glyph, for desktops whose icon theme has no help
// icon: ":/help.png" at 16 pixels and ":/help@2x.png" at 32, which Qt takes
// for screens at twice the scale. A white question mark on a blue disc with
// transparent corners, so that it sits on any button colour.
TEST(HelpGlyph, BlueDiscWithWhiteMarkAtBothSizes)
{
    (void)ProgramPicture(); // registers the program's resources
    struct Size {
        const char* file;
        int pixels;
    };
    const Size sizes[] = {{":/help.png", 16}, {":/help@2x.png", 32}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.file);
        // A missing resource gives a null image, which the size check below stops before any pixel
        // is read.
        const QImage image = QImage(QLatin1String(size.file)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size.pixels, size.pixels));
        int blue = 0, white = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Skips the transparent corners and the half-transparent rim of the disc, whose
                // blended colours would blur the two counts.
                if (qAlpha(p) < 250)
                    continue;
                // Each comparison adds 0 or 1. A pixel of red 30, green 100, blue 200 counts as
                // blue, since 200 > 110 and 200 > 130; pure white does not, since 255 is not above
                // 335.
                blue += qBlue(p) > qRed(p) + 80 && qBlue(p) > qGreen(p) + 30;
                white += qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230;
            }
        }
        const int area = size.pixels * size.pixels;
        // Lower bounds that scale with the picture: at 16 pixels the area is 256, so more than 85
        // blue and more than 16 white pixels; at 32 pixels more than 341 and more than 64.
        EXPECT_GT(blue, area / 3);
        EXPECT_GT(white, area / 16);
        for (const QPoint corner : {QPoint(0, 0), QPoint(size.pixels - 1, size.pixels - 1)})
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
    }
}

/// A private working directory for the help tests, and the program's help
/// file where a program run from its build tree finds it: beside the test
/// program, under a name of this run's own (\c helpName).
class HelpFixture : public ::testing::Test {
protected:
    // Removed with all its contents when the fixture is destroyed, which is after TearDown().
    QTemporaryDir dir;
    // Read while the fixture is constructed, before SetUp() changes the working folder.
    QString previousDir = QDir::currentPath();
    // Becomes null by itself when the viewer is deleted elsewhere, so the delete in TearDown()
    // cannot hit it a second time.
    QPointer<THelpViewer> viewer;
    // The process id keeps test programs running at the same time from overwriting or removing
    // each other's help file.
    const QString helpName = QStringLiteral("AboutHelpTest-%1.hlp").arg(QCoreApplication::applicationPid());
    // Must stay below helpName: members are initialised in the order of their declaration.
    const QString helpPath = QDir(QCoreApplication::applicationDirPath()).filePath(helpName);

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir::setCurrent(dir.path());
        // QFile::copy() does not overwrite, so a file left by an interrupted run with the same
        // process id would make the copy fail.
        QFile::remove(helpPath);
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_HELP_SOURCE), helpPath));
    }
    void TearDown() override
    {
        // The viewer goes first, then whatever widgets wait for deferred deletion, since no event
        // loop runs to delete them. The working folder is set back before the temporary one is
        // removed, because some platforms refuse to remove a folder in use.
        delete viewer;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(previousDir);
        QFile::remove(helpPath);
    }
    // The ASSERT returns from this helper alone; the calling test goes on after a failure. The
    // file is closed, and so flushed, when it goes out of scope.
    static void writeFile(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
    }
    /// The text of the first line shown at the top of the browser.
    static QString topLine(const THelpViewer& v)
    {
        // The position is in viewport coordinates, just inside the top left corner. The whole text
        // block under it is returned, so a heading compares equal even if it wraps.
        return v.Browser->cursorForPosition(QPoint(10, 10)).block().text().trimmed();
    }
};

TEST_F(HelpFixture, AnInstalledProgramReadsOnlyItsInstalledHelpFile)
{
    // prefix/bin/ostrel with prefix/share/ostrel: installed.
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("prefix/bin") && root.mkpath("prefix/share/ostrel") && root.mkpath("build")
                && root.mkpath("elsewhere"));
    const QString bin = root.filePath("prefix/bin");
    const QString data = root.filePath("prefix/share/ostrel");
    const QString build = root.filePath("build");
    // The folder share/ostrel next to bin exists, so it is the one answer, and bin itself is not
    // listed. For build the same step up leads to root, which has no share/ostrel, so the
    // program's own folder is taken.
    EXPECT_EQ(HelpFolders(bin), QStringList{data});
    // Run from its build tree: beside the program, and only there.
    EXPECT_EQ(HelpFolders(build), QStringList{build});
}

TEST_F(HelpFixture, AHelpFileInTheWorkingFolderIsNeverRead)
{
    // This test program runs from the build tree: beside it, never here,
    // where anybody may have put a file of that name.
    const QString name = QStringLiteral("AboutHelpTest-%1-b.hlp").arg(QCoreApplication::applicationPid());
    const QString inWorkingDir = QDir(dir.path()).absoluteFilePath(name);
    const QString besideExecutable = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
    writeFile(inWorkingDir);
    // At this point the file exists in the working folder and nowhere else in reach, so an empty
    // path shows that this folder is not searched.
    EXPECT_EQ(FindHelpFile(name), QString());
    EXPECT_EQ(ShowHelpTopic(nullptr, QStringLiteral("SHM_contents0001"), name), nullptr);
    EXPECT_EQ(HelpFolders(), QStringList{QCoreApplication::applicationDirPath()});
    // Now both places hold a file of this name, and the one beside the program must be the one
    // found.
    writeFile(besideExecutable);
    EXPECT_EQ(FindHelpFile(name), besideExecutable);
    QFile::remove(besideExecutable);
    // The refused ShowHelpTopic() above leaves its warning box open; it is closed here so that
    // MissingFileNamesTheFileAndTheFolders does not come upon it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("HelpMissingBox"))
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HelpFixture, ACraftedHelpFileLoadsNothingElseAndCannotExhaustTheViewer)
{
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("help"));
    const QString folder = root.filePath("help");
    // The unusual size of 4 by 4 serves as a mark: a resource of that size below means that one of
    // these files was really read.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QDir(folder).filePath("own.png")));
    // Lies in the fixture's folder, which SetUp() made the working folder, so a bare "outside.png"
    // would be found if names were looked up there.
    ASSERT_TRUE(red.save(root.filePath("outside.png")));
    const auto write = [&](const QString& name, const QByteArray& html) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
    };
    // Pictures from anywhere but the help file's folder are not read; a
    // device without end would hold the program for ever.
    write("pictures.hlp", "<html><body><h1 id='t'>T</h1>"
                          "<img src='own.png'><img src='/dev/zero'><img src='../outside.png'>"
                          "<img src='" + QFile::encodeName(root.filePath("outside.png")) + "'>"
                          "<img src='file:///dev/zero'><img src='outside.png'></body></html>");
    THelpViewer viewer;
    ASSERT_TRUE(viewer.ShowTopic(QDir(folder).filePath("pictures.hlp"), QStringLiteral("t")));
    QTextDocument* document = viewer.Browser->document();
    // Asks the document as the layout would. A resource that is no image turns into a null QImage,
    // so the checks below compare sizes and leave open what a refused picture yields instead.
    const auto picture = [&](const QUrl& url) {
        return document->resource(QTextDocument::ImageResource, url).value<QImage>();
    };
    EXPECT_EQ(picture(QUrl("own.png")).size(), QSize(4, 4));
    for (const char* refused : {"/dev/zero", "../outside.png", "file:///dev/zero"})
        EXPECT_NE(picture(QUrl(refused)).size(), QSize(4, 4)) << refused;
    EXPECT_NE(picture(QUrl::fromLocalFile(root.filePath("outside.png"))).size(), QSize(4, 4));
    // Nor does the document read a refused picture itself: by its name as
    // written, nor from the working folder (here the one above the help's).
    EXPECT_NE(picture(QUrl(root.filePath("outside.png"))).size(), QSize(4, 4)) << "read by its absolute name";
    EXPECT_NE(picture(QUrl("outside.png")).size(), QSize(4, 4)) << "read from the working folder";
    // The first page has shown the window. It is hidden again so that isVisible() after the
    // refused file tells whether ShowTopic() brought it up.
    viewer.hide();

    // Thousands of nested tables are refused before they are laid out.
    QByteArray nested = "<html><body><h1 id='t'>T</h1>";
    // At 15 bytes a level this makes about 75,000 bytes, below the size limit of 256 KB, so the
    // file is refused for its nesting and not for its length.
    for (int i = 0; i < 5000; ++i)
        nested += "<table><tr><td>";
    write("nested.hlp", nested + "</body></html>");
    QString why;
    EXPECT_FALSE(viewer.ShowTopic(QDir(folder).filePath("nested.hlp"), QStringLiteral("t"), &why));
    EXPECT_EQ(why, "tables nest deeper than 2");
    EXPECT_FALSE(viewer.isVisible());
    // Nesting as deep as a help file of ours may have is shown.
    QByteArray modest = "<html><body><h1 id='t'>T</h1>";
    // Each round opens five elements. With html and body that is 2 + 2 * 5 = 12 deep, holding two
    // tables, so both the limit of 16 elements and that of 2 tables are kept.
    for (int i = 0; i < 2; ++i)
        modest += "<ul><li><table><tr><td>";
    for (int i = 0; i < 2; ++i)
        modest += "x</td></tr></table></li></ul>";
    write("modest.hlp", modest + "</body></html>");
    EXPECT_TRUE(viewer.ShowTopic(QDir(folder).filePath("modest.hlp"), QStringLiteral("t")));
}

// Each limit of what the viewer accepts, just met and just passed, with the
// crafted files that once held the window thread for a minute. The limits
// keep the layout of any file accepted well under a second (HelpBench
// measures it); here only what is accepted and refused is checked.
TEST(HelpFileCheck, AcceptsOurHelpFileAndWhatStaysWithinTheLimitsAndNothingMore)
{
    using namespace HelpFileLimits;
    // Repeats the text n times; n = 0 gives an empty string.
    const auto times = [](const std::string& text, std::size_t n) {
        std::string out;
        out.reserve(text.size() * n);
        for (std::size_t i = 0; i < n; ++i)
            out += text;
        return out;
    };
    const std::string head = "<html><body><h1 id=\"t\">T</h1>";
    const std::string tail = "</body></html>";
    const auto page = [&](const std::string& body) { return head + body + tail; };
    // A level adds three elements, so the third table opens at depth 9 (html, body, two times
    // three, itself). The table limit of 2 is therefore passed well before the element limit of
    // 16.
    const auto nestedTables = [&](std::size_t n) {
        return page(times("<table><tr><td>", n) + "x" + times("</td></tr></table>", n));
    };
    const auto table = [&](std::size_t cells) {
        return page("<table><tr>" + times("<td>c</td>", cells) + "</tr></table>");
    };
    // html and body are two levels already, so n tags reach depth n + 2. The cases pass
    // DeepestElements - 2 to just meet the limit.
    const auto nested = [&](std::size_t n) { return page(times("<b>", n) + "x" + times("</b>", n)); };
    const auto word = [&](std::size_t n) { return page("<p>" + std::string(n, 'w') + "</p>"); };
    // The line holds n spaces and the x, so n + 1 characters: LongestWord - 1 gives a line of
    // exactly 200. Spaces count here, unlike between the words of a paragraph.
    const auto preLine = [&](std::size_t n) { return page("<pre>" + std::string(n, ' ') + "x\n</pre>"); };
    // The html and body elements and the heading are three of the elements.
    const auto elements = [&](std::size_t n) { return page(times("<br>", n - 3)); };
    const auto pictures = [&](std::size_t n) { return page(times("<img src=\"p.png\">", n)); };
    const std::string fill = "<p>" + times("word ", 19) + "</p>\n"; // 100 bytes
    // Builds a page of exactly n bytes: as many whole paragraphs as fit beside the frame, then
    // spaces for the rest. Short words and roughly 2500 paragraphs at 256 KB stay inside the word
    // and element limits, so size alone decides. n must not be smaller than the frame.
    const auto bytes = [&](std::size_t n) {
        const std::size_t frame = page("").size();
        return page(times(fill, (n - frame) / fill.size()) + std::string((n - frame) % fill.size(), ' '));
    };

    QFile own(QStringLiteral(OSTREL_HELP_SOURCE));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    // Several cases also fix which limit speaks first. 14000 pictures of 17 bytes make 238,000
    // bytes, within the size limit, and the 17th picture comes before the 4001st element; 76000
    // make over 1.2 million bytes and are refused for size. A word runs on through inline tags:
    // 150 + 51 = 201 characters is one too many.
    const struct {
        const char* name;
        std::string html;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"our own help file", own.readAll().toStdString(), ""},
        {"tables two deep", nestedTables(DeepestTables), ""},
        {"tables three deep", nestedTables(DeepestTables + 1), "tables nest deeper than 2"},
        {"32 nested tables", nestedTables(32), "tables nest deeper than 2"},
        {"500 cells", table(MostTableCells), ""},
        {"501 cells", table(MostTableCells + 1), "it holds more than 500 table cells"},
        {"elements 16 deep", nested(DeepestElements - 2), ""},
        {"elements 17 deep", nested(DeepestElements - 1), "elements nest deeper than 16"},
        {"4000 elements", elements(MostElements), ""},
        {"4001 elements", elements(MostElements + 1), "it holds more than 4000 elements"},
        {"16 pictures", pictures(MostPictures), ""},
        {"17 pictures", pictures(MostPictures + 1), "it holds more than 16 pictures"},
        {"14000 pictures in 256 KB", page(times("<img src=\"p.png\">", 14000)), "it holds more than 16 pictures"},
        {"76k pictures", page(times("<img src=\"p.png\">", 76000)), "it is larger than 256 KB"},
        {"a word of 200", word(LongestWord), ""},
        {"a word of 201", word(LongestWord + 1), "a word is longer than 200 characters"},
        {"a word of 1.9 MB", word(1900000), "it is larger than 256 KB"},
        {"a word across inline tags", page("<p>" + std::string(150, 'w') + "<b>" + std::string(51, 'w') + "</b></p>"),
         "a word is longer than 200 characters"},
        {"a preformatted line of 200", preLine(LongestWord - 1), ""},
        {"a preformatted line of 201", preLine(LongestWord), "a line of preformatted text is longer than 200 characters"},
        {"256 KB", bytes(LargestFile), ""},
        {"256 KB and a byte", bytes(LargestFile + 1), "it is larger than 256 KB"},
        {"span", page("<span>x"), "the tag <span> is not one a help file may use"},
        {"font", page("<font size=7>x</font>"), "the tag <font> is not one a help file may use"},
        {"div", page("<div>x</div>"), "the tag <div> is not one a help file may use"},
        {"an unclosed pre", page("<pre>x"), "</body> does not close the element opened last (<pre>)"},
        {"an unclosed cell", page("<table><tr><td>x</tr></table>"), "</tr> does not close the element opened last (<td>)"},
        {"an unclosed paragraph at the end", head + "<p>x", "<p> is not closed"},
        {"a self-closed paragraph", page("<p/>"), "<p/> is not closed: it needs its closing tag"},
        {"a closed picture", page("<img src=\"p.png\"></img>"), "</img> closes nothing: <img> has no closing tag"},
        {"a style attribute", page("<p style=\"font-size:900pt\">x</p>"),
         "the attribute style of <p> is not one a help file may use"},
        {"a colspan of 16", page("<table><tr><td colspan=\"16\">x</td></tr></table>"), ""},
        {"a colspan of 17", page("<table><tr><td colspan=17>x</td></tr></table>"),
         "the colspan \"17\" is not a number from 1 to 16"},
        {"a picture of 1024", page("<img src=\"p.png\" width=\"1024\" height=\"1\">"), ""},
        {"a picture of 1025", page("<img src=\"p.png\" width=\"1025\">"),
         "the width \"1025\" is not a number from 1 to 1024"},
        {"a style sheet that loads", page("<style>body { background: url(x.png) }</style>"),
         "the style sheet loads a resource"},
        {"a style sheet that imports", page("<style>@import \"x.css\";</style>"), "the style sheet holds an @ rule"},
        {"a style sheet with a huge number", page("<style>p { font-size: 9000pt }</style>"),
         "the style sheet holds the number 9000"},
        {"an unclosed comment", page("<!-- x"), "a comment is not closed"},
        {"an unclosed tag", head + "<p", "the tag <p> is not closed"},
        {"an unclosed value", page("<a href=\"#x>y</a>"), "a value of <a> is not closed"},
        {"comments, a doctype and a lone <", "<!DOCTYPE html>" + page("<!-- a -->1 < 2"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The full message is compared, so a file refused for another reason than the one meant
        // fails too.
        EXPECT_EQ(CheckHelpFile(c.html), c.refusal);
    }
}

TEST_F(HelpFixture, PicturesLargerThanTheLimitAreNotLoaded)
{
    QDir root(dir.path());
    // One picture at the limit and one a pixel wider; both are 2 high, so that width alone makes
    // the difference. The page below names them p1024.png and p1025.png, so it relies on the limit
    // being 1024.
    for (const int side : {HelpFileLimits::LargestPictureSide, HelpFileLimits::LargestPictureSide + 1}) {
        QImage picture(side, 2, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(root.filePath(QStringLiteral("p%1.png").arg(side))));
    }
    QFile file(root.filePath("pictures.hlp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><h1 id='t'>T</h1><img src='p1024.png'><img src='p1025.png'></body></html>");
    // Closed, and so flushed, before the viewer reads the file by its path.
    file.close();
    THelpViewer shown;
    ASSERT_TRUE(shown.ShowTopic(root.filePath("pictures.hlp"), QStringLiteral("t")));
    QTextDocument* document = shown.Browser->document();
    EXPECT_EQ(document->resource(QTextDocument::ImageResource, QUrl("p1024.png")).value<QImage>().size(),
              QSize(1024, 2));
    EXPECT_NE(document->resource(QTextDocument::ImageResource, QUrl("p1025.png")).value<QImage>().size(),
              QSize(1025, 2));

    // Five of the largest pictures: four are shown, as many pixels as a file's
    // pictures may have together.
    const int side = HelpFileLimits::LargestPictureSide;
    QByteArray html = "<html><body><h1 id='t'>T</h1>";
    for (int k = 0; k < 5; ++k) {
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(Qt::green);
        ASSERT_TRUE(picture.save(root.filePath(QStringLiteral("big%1.png").arg(k))));
        html += "<img src='big" + QByteArray::number(k) + ".png'>";
    }
    QFile big(root.filePath("big.hlp"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(html + "</body></html>");
    big.close();
    THelpViewer many;
    ASSERT_TRUE(many.ShowTopic(root.filePath("big.hlp"), QStringLiteral("t")));
    int loaded = 0;
    for (int k = 0; k < 5; ++k) {
        const QUrl name(QStringLiteral("big%1.png").arg(k));
        // Adds 1 for each picture of full size. Asking for one that the document does not hold can
        // make it try to load again, so the refused picture must stay refused on a second request.
        loaded += many.Browser->document()->resource(QTextDocument::ImageResource, name).value<QImage>().size()
            == QSize(side, side);
    }
    EXPECT_EQ(loaded, 4);
}

TEST_F(HelpFixture, OpensEachTopicAtItsHeading)
{
    struct Topic {
        const char* anchor;
        const char* heading;
    };
    // Calibration comes twice: first in a new window, then again after the contents have scrolled
    // the same window back to the top.
    const Topic topics[] = {
        {"SHM_contents0015", "Calibration"},
        {"SHM_contents0001", "Using Ostrel"},
        {"SHM_contents0015", "Calibration"},
    };
    int contentsScroll = -1;
    int calibrationScroll = -1;
    for (const Topic& topic : topics) {
        SCOPED_TRACE(topic.anchor);
        THelpViewer* shown = ShowHelpTopic(nullptr, QLatin1String(topic.anchor), helpName);
        ASSERT_NE(shown, nullptr);
        // The pointer is null in the first round, so reuse is checked from the second on.
        if (viewer) {
            EXPECT_EQ(shown, viewer.data()) << "one help window, reused";
        }
        // Kept in the fixture, so that TearDown() deletes the window even if a check below fails.
        viewer = shown;
        EXPECT_TRUE(shown->isVisible());
        EXPECT_FALSE(shown->isModal());
        EXPECT_EQ(shown->objectName(), QStringLiteral("HelpViewer"));
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Ostrel Help"));
        EXPECT_EQ(topLine(*shown), QLatin1String(topic.heading));
        // The second visit to Calibration overwrites the scroll position of the first.
        const int scroll = shown->Browser->verticalScrollBar()->value();
        (QLatin1String(topic.anchor) == QLatin1String("SHM_contents0001") ? contentsScroll : calibrationScroll) =
            scroll;
    }
    // The contents lead the file; the calibration topic lies far below.
    EXPECT_LT(contentsScroll, 20);
    // More than one view height apart, so the heading could not have been on screen without
    // scrolling.
    EXPECT_GT(calibrationScroll, contentsScroll + viewer->Browser->viewport()->height());

    // A window taller than the last topic still brings it to the top.
    viewer->resize(560, 2000);
    // A scroll bar normally stops where the text ends. With so tall a window, too little text
    // follows this heading to fill the view, so the viewer has to make room below it.
    ASSERT_EQ(ShowHelpTopic(nullptr, QStringLiteral("SHM_contents0015"), helpName), viewer.data());
    EXPECT_EQ(topLine(*viewer), QStringLiteral("Calibration"));
}

TEST_F(HelpFixture, HelpWindowMovesOverTheWindowThatAsks)
{
    QWidget mainWindow;
    QDialog wizard;
    viewer = ShowHelpTopic(&mainWindow, QStringLiteral("SHM_contents0001"), helpName);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), &mainWindow);
    // From a modal wizard the window must belong to the wizard, or the
    // wizard's modality would block it.
    EXPECT_EQ(ShowHelpTopic(&wizard, QStringLiteral("SHM_contents0015"), helpName), viewer.data());
    // The same window as before is handed from one owner to the other, not a second one created.
    EXPECT_EQ(viewer->parentWidget(), &wizard);
    // Changing a widget's parent hides it and, unless window flags are passed along, makes it a
    // plain child inside the new parent. These two checks show that it is visible again and still
    // a window.
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_EQ(topLine(*viewer), QStringLiteral("Calibration"));
    // Takes the viewer from the wizard, whose destructor would delete it as its child at the end
    // of this test, and leaves it to TearDown().
    viewer->setParent(nullptr);
}

TEST_F(HelpFixture, MissingFileNamesTheFileAndTheFolders)
{
    const QString name = QStringLiteral("NoSuchHelp.hlp");
    const HelpLookupResult lookup = HelpLookup(name);
    EXPECT_TRUE(lookup.path.isEmpty());
    EXPECT_TRUE(lookup.error.contains(QStringLiteral("\"NoSuchHelp.hlp\" was not found")));
    // The message shows the folders with the platform's separators, so the expected text is
    // converted in the same way.
    for (const QString& folder : HelpFolders())
        EXPECT_TRUE(lookup.error.contains(QDir::toNativeSeparators(folder))) << folder.toStdString();

    EXPECT_EQ(ShowHelpTopic(nullptr, QStringLiteral("SHM_contents0001"), name), nullptr);
    QMessageBox* found = nullptr;
    // Asking for visibility skips a box that was closed earlier but still waits for its deletion.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("HelpMissingBox") && w->isVisible())
            found = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(found, nullptr) << "a warning, shown without waiting";
    // The box shows the very text that HelpLookup() returns, so the checks above hold for what the
    // user reads.
    EXPECT_EQ(found->text(), lookup.error);
    EXPECT_EQ(found->icon(), QMessageBox::Warning);
    found->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HelpFixture, OpensTheTopicsOfTheMenusOptionsAndWindowsAtTheirHeadings)
{
    struct Topic {
        const char* anchor;
        const char* heading;
    };
    const Topic topics[] = {
        {"menus", "Menus and keys"},
        {"options", "Command-line options"},
        {"remote", "Using a remote input"},
        {"measurements", "The Measurements window"},
        {"spectrum", "The Spectrum window"},
        {"spectrogram", "The Spectrogram window"},
    };
    for (const Topic& topic : topics) {
        SCOPED_TRACE(topic.anchor);
        viewer = ShowHelpTopic(nullptr, QLatin1String(topic.anchor), helpName);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(topLine(*viewer), QLatin1String(topic.heading));
    }
}

// Every link inside the help file leads to an anchor in it, and every
// section is reached from the contents line of the first topic.
TEST_F(HelpFixture, ContentsLinkEverySectionAndEveryLinkHasItsAnchor)
{
    QFile file(QStringLiteral(OSTREL_HELP_SOURCE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Collects what the pattern's first group matches. A set, so an anchor or link that occurs
    // several times is checked once.
    const auto captures = [](const QString& text, const QString& pattern) {
        std::set<QString> found;
        auto matches = QRegularExpression(pattern).globalMatch(text);
        while (matches.hasNext())
            found.insert(matches.next().captured(1));
        return found;
    };
    // An anchor may be written as name or as id; either makes a link target.
    const std::set<QString> anchors = captures(html, QStringLiteral(R"re((?:name|id)="([^"]+)")re"));
    // Takes links that begin with #, those inside the file; links to other places are left out.
    const std::set<QString> links = captures(html, QStringLiteral(R"re(href="#([^"]+)")re"));
    for (const QString& link : links)
        EXPECT_TRUE(anchors.count(link)) << "no anchor for the link #" << link.toStdString();

    // The contents are the stretch from this label to the end of its paragraph. Links further down
    // the file do not count as listed.
    const qsizetype start = html.indexOf(QStringLiteral("<b>Contents:</b>"));
    ASSERT_GE(start, 0);
    const QString contents = html.mid(start, html.indexOf(QStringLiteral("</p>"), start) - start);
    const std::set<QString> listed = captures(contents, QStringLiteral(R"re(href="#([^"]+)")re"));
    // A section is an h2 heading that starts with a named anchor.
    const std::set<QString> sections = captures(html, QStringLiteral(R"re(<h2><a name="([^"]+)")re"));
    // Guards the loop below: if the pattern matched nothing, the loop would have nothing to check
    // and the test would pass.
    EXPECT_GE(sections.size(), 13u);
    for (const QString& section : sections)
        EXPECT_TRUE(listed.count(section)) << "section #" << section.toStdString() << " not in the contents";
    // These topics are asked for by name, so they must be listed whether or not their headings fit
    // the section pattern.
    for (const char* topic : {"menus", "options", "SHM_contents0015"})
        EXPECT_TRUE(listed.count(QLatin1String(topic))) << topic;
}

TEST_F(HelpFixture, HelpFileHoldsBothTopics)
{
    QFile file(QStringLiteral(OSTREL_HELP_SOURCE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    for (const char* anchor : {"SHM_contents0001", "SHM_contents0015"}) {
        // Both spellings are required for these two topics, while the check of the links accepts
        // either one.
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(anchor)))) << anchor;
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(QLatin1String(anchor)))) << anchor;
    }
}

} // namespace
