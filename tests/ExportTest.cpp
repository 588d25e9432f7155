// SPDX-License-Identifier: GPL-3.0-or-later
// Export of the screen and the sweep: the CSV table of known signals through a
// real main window fed by the scripted device, the PNG picture and the
// clipboard against the screen and its markers, write failures, and the keys
// with their file dialog.

#include "ScopeFixture.h"

#include "common/NumberText.h"
#include "display/Colors.h"
#include "display/DisplayGlobals.h"
#include "display/SweepExport.h"
#include "shell/Exporter.h"
#include "shell/RadioGroup.h"
#include "support/RemovedAtEnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <string>
#include <vector>

namespace {

// Item indexes of the radio groups the tests set: these for View, the next two enums for
// TimeDivGroup and VoltDivCh2Group. The order must match the items on the form.
enum { ViewCh1, ViewCh2, ViewBoth, ViewXY, ViewDiff };
enum { Time1ms, Time2ms, Time5ms };
enum { Div200mV, Div100mV };

// 8820 values are 4410 frames, since CH1 and CH2 values alternate in a buffer.
const std::vector<std::int16_t> Silence(8820, 0);

/// CH1 value -f and CH2 value -2f: at frame f CH1 reads f / 124 mV, CH2
/// 2f / 124 mV and CH1-CH2 (same volts/div) -f / 124 mV, so every value
/// names its frame.
const std::vector<std::int16_t> FrameRamps = MakeBuffer(Ramp(0, -1), Ramp(0, -2));

/// The fields of \a line between commas.
std::vector<std::string> Fields(const std::string& line)
{
    // Starting with one empty field keeps empty columns: "50.0227,,35.581" gives three fields with
    // an empty one in the middle, and a comma at the end gives an empty last field.
    std::vector<std::string> fields(1);
    for (char c : line)
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

/// The lines of \a text, which must end each one with "\n".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    // Start of the line not yet taken. It equals the size of the text after the loop just when the
    // text is empty or ends in a newline, which is what the check below relies on.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // This check does not stop the test: an unfinished last line is reported and left out of the
    // result.
    EXPECT_EQ(start, text.size()) << "the last line ends in \\n";
    return lines;
}

/// \a millivolts as the table writes them (no minus on zero).
std::string Mv(double millivolts)
{
    // Adding +0.0 turns a negative zero into plain zero and leaves other values as they are.
    return FormatFixed(millivolts + 0.0, 3);
}

/// Sets a German locale for Qt and for the C library's numbers while it
/// lives, compiling one into a private folder when the system has none.
class GermanLocale {
public:
    // The members have saved the old settings before this body runs, so the destructor can restore
    // them however far it gets. When no German locale can be had, active() stays false and the
    // caller has to skip its checks.
    GermanLocale()
    {
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            // The result is not looked at: the second setlocale below shows whether a usable
            // locale came out. The slash in the output path makes localedef write to that folder
            // and not to the system's archive.
            QProcess::execute(QStringLiteral("localedef"),
                              {"-i", "de_DE", "-f", "UTF-8", m_folder.filePath("de_DE.UTF-8")});
            // The C library searches LOCPATH for locales, so it must be set before setlocale is
            // tried again.
            qputenv("LOCPATH", m_folder.path().toLocal8Bit());
            if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
                return;
        }
        // Qt keeps a default locale of its own, which setlocale does not change, so both have to
        // be switched.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_active = true;
    }
    ~GermanLocale()
    {
        // Runs on every way out of the scope, the return inside a skipped test included, so later
        // tests get their old number format back.
        QLocale::setDefault(m_qtLocale);
        std::setlocale(LC_NUMERIC, m_numeric.c_str());
        if (m_locPath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", m_locPath);
    }
    bool active() const { return m_active; }

private:
    // Members are destroyed after the destructor's body, so the compiled locale is out of use by
    // the time its folder is deleted.
    QTemporaryDir m_folder;
    // Null when the variable was not set, which tells the destructor to unset it and not to leave
    // it empty.
    QByteArray m_locPath = qgetenv("LOCPATH");
    // Kept as a copy, because a later setlocale call may overwrite the string the library returns.
    std::string m_numeric = std::setlocale(LC_NUMERIC, nullptr);
    QLocale m_qtLocale;
    bool m_active = false;
};

class ExportTest : public ScopeFixture {
protected:
    /// Trigger on CH1 rising through 10 mV (value -1240): FrameRamps
    /// triggers at frame 1240.
    void TriggerAtFrame1240()
    {
        // The two bars stand 2 pixels apart, and at 200 mV/div a pixel is 5 mV, which gives the 10
        // mV. Values are inverted at 124 units per mV, so the level is -1240, and FrameRamps' CH1,
        // which is -f, reaches it at frame 1240.
        form->TriggerSource->setItemIndex(1);
        form->Ch1ScrollBar->setValue(200);
        form->TrigScrollBar->setValue(198);
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    std::string ReadFile(const QString& path) const
    {
        // A file that cannot be opened reads as a marker text, so it cannot be mistaken for an
        // empty file and a failed comparison shows the cause.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    }

    /// Presses \a key with Ctrl on the shown, active window; \a whileModal
    /// runs inside the modal dialog the key opens.
    void PressCtrl(Qt::Key key, const std::function<void(QWidget*)>& whileModal = {})
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        bool ran = false;
        // The timer has to be set before the key is sent: keyClick does not return while the
        // dialog is open, and the dialog's own event loop is what fires the timer.
        if (whileModal)
            QTimer::singleShot(0, form.get(), [&] {
                ran = true;
                QWidget* modal = QApplication::activeModalWidget();
                // The window may be null or of another kind, so callbacks check it first. An
                // ASSERT in a callback returns from the callback alone, and the closing code below
                // still runs.
                whileModal(modal);
                // A failed check must not leave the key waiting for ever.
                if (modal && modal->isVisible())
                    modal->close();
            });
        QTest::keyClick(form.get(), key, Qt::ControlModifier);
        // Without a callback both sides are false, so this check then says nothing.
        EXPECT_EQ(ran, bool(whileModal)) << "the key opened no modal window";
    }
};

} // namespace

// Each value in FrameRamps names its frame, so comparing the text of a row checks its frame, its
// column and its rounding at once. The time column starts at 0 whatever the first frame is.
TEST_F(ExportTest, RowsAreTheFramesEachViewDrawsInOrder)
{
    const struct {
        const char* name;
        int view, time;
        bool zoom, trigger;
        // Percent of the sweep at which the zoomed part begins. At 1 ms/div a sweep spans 441
        // frames, so 50 starts at frame 220; at 5 ms/div it spans 2205, so 90 starts at 1984. The
        // zoomed part is a tenth of the span plus its end frame: 45 and 221 rows.
        int zoomPosition;
        const char* header;
        // Ten divisions at 44.1 frames per ms, plus the end frame: 442 rows at 1 ms/div, 883 at 2
        // ms/div. A centred trigger at frame 1240 has 220 frames before it, so the sweep starts at
        // 1020.
        int rows, firstFrame;
        // At 5 ms/div CH2 has 2208 rows and CH1 2206, so the last two rows leave the CH1 field
        // empty. CH1 alone is checked against this number too; XY ignores it.
        int ch1Rows; // rows of the CH1 column in view both
    } cases[] = {
        {"both 1 ms", ViewBoth, Time1ms, false, false, 0, "time_ms,CH1_mV,CH2_mV", 442, 0, 442},
        {"both 2 ms", ViewBoth, Time2ms, false, false, 0, "time_ms,CH1_mV,CH2_mV", 883, 0, 883},
        {"both 5 ms: CH2 draws two more", ViewBoth, Time5ms, false, false, 0, "time_ms,CH1_mV,CH2_mV", 2208, 0,
         2206},
        {"CH1 5 ms", ViewCh1, Time5ms, false, false, 0, "time_ms,CH1_mV", 2206, 0, 2206},
        {"CH2 5 ms", ViewCh2, Time5ms, false, false, 0, "time_ms,CH2_mV", 2208, 0, 0},
        {"CH1-CH2 2 ms", ViewDiff, Time2ms, false, false, 0, "time_ms,CH1-CH2_mV", 883, 0, 0},
        {"both zoomed 1 ms at 50", ViewBoth, Time1ms, true, false, 50, "time_ms,CH1_mV,CH2_mV", 45, 220, 45},
        {"CH2 zoomed 5 ms at 90", ViewCh2, Time5ms, true, false, 90, "time_ms,CH2_mV", 221, 1984, 0},
        {"both triggered, centred", ViewBoth, Time1ms, false, true, 0, "time_ms,CH1_mV,CH2_mV", 442, 1020, 442},
        {"XY 2 ms", ViewXY, Time2ms, false, false, 0, "time_ms,X_CH1_mV,Y_CH2_mV", 883, 0, 0},
        {"XY triggered 5 ms", ViewXY, Time5ms, false, true, 0, "time_ms,X_CH1_mV,Y_CH2_mV", 2206, 1240, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->View->setItemIndex(c.view);
        form->TimeDivGroup->setItemIndex(c.time);
        form->ZoomBox->setChecked(c.zoom);
        form->ZoomScrollBar->setValue(c.zoomPosition);
        // XY is kept at position 0, so its triggered sweep starts on the trigger frame 1240 itself
        // and not 220 frames before it.
        form->TriggerPos->setItemIndex(c.trigger && c.view != ViewXY ? 1 : 0);
        if (c.trigger)
            TriggerAtFrame1240();
        else
            form->TriggerSource->setItemIndex(0);
        Cycles(2, FrameRamps); // the first cycle applies the enabled states
        // Triggered is also set for a sweep drawn without a trigger source, so this holds for
        // every case and shows that there is a sweep to export.
        ASSERT_TRUE(Last().Triggered);

        const auto lines = Lines(SweepTableOf(*form));
        // The extra line is the header. The test stops here on a mismatch, because the loops below
        // index the rows by the expected count.
        ASSERT_EQ(lines.size(), std::size_t(c.rows) + 1);
        EXPECT_EQ(lines[0], c.header);
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : lines)
            rows.push_back(Fields(line));

        const bool xy = c.view == ViewXY;
        for (int k = 0; k < c.rows; ++k) {
            const auto& row = rows[k + 1];
            ASSERT_EQ(row.size(), rows[0].size()) << "row " << k;
            // In the centred case row 0 is frame 1020: CH1 reads 1020 / 124 = 8.226 mV and CH2
            // twice the frame, 16.452 mV.
            const int f = c.firstFrame + k;
            EXPECT_EQ(row[0], FormatFixed(k / 44.1, 4)) << "row " << k;
            std::vector<std::string> expected;
            if (c.view == ViewCh1 || c.view == ViewBoth || xy)
                expected.push_back(k < c.ch1Rows || xy ? Mv(f / 124.0) : "");
            if (c.view == ViewCh2 || c.view == ViewBoth || xy)
                expected.push_back(Mv(2 * f / 124.0));
            if (c.view == ViewDiff)
                expected.push_back(Mv(-f / 124.0));
            // Compared as text, so a missing decimal or a stray minus fails as well as a wrong
            // number.
            EXPECT_EQ(std::vector<std::string>(row.begin() + 1, row.end()), expected) << "row " << k;
        }

        // The plot's own extremes name the first and last frame it drew.
        const auto& last = rows.back();
        if (c.view == ViewBoth) {
            // CH1 rises with the frame, so its minimum is the first frame drawn and its maximum
            // the last. Row 0 is the header, which makes ch1Rows the index of the last row with a
            // CH1 value.
            EXPECT_EQ(rows[1][1], Mv(Last().Ch1Min));
            EXPECT_EQ(rows[c.ch1Rows][1], Mv(Last().Ch1Max));
            EXPECT_EQ(last[2], Mv(Last().Ch2Max));
        } else if (c.view == ViewCh2) {
            EXPECT_EQ(rows[1][1], Mv(Last().Ch2Min));
            EXPECT_EQ(last[1], Mv(Last().Ch2Max));
        } else if (c.view == ViewDiff) {
            // The difference falls as the frames go on, so here the maximum comes first. Its
            // extremes are reported in the CH1 readouts.
            EXPECT_EQ(rows[1][1], Mv(Last().Ch1Max));
            EXPECT_EQ(last[1], Mv(Last().Ch1Min));
        } else {
            EXPECT_EQ(rows[1][1], Mv(Last().Ch1Min));
            EXPECT_EQ(last[1], Mv(Last().Ch1Max));
        }
    }
}

// A constant input makes every row alike, so one text per case covers the whole table. Values are
// inverted at 124 units per mV: -6200 reads 50 mV and 1240 reads -10 mV, and their difference is
// 60 mV.
TEST_F(ExportTest, VoltagesFollowTheViewTheScalesAndTheDisconnectBoxes)
{
    // CH1 at +50 mV, CH2 at -10 mV.
    const auto dc = MakeBuffer(Dc(-6200), Dc(1240));
    const struct {
        const char* name;
        int view, div2;
        bool ch1Off, ch2Off;
        const char* row; // every row after the time
    } cases[] = {
        {"both", ViewBoth, Div200mV, false, false, "50.000,-10.000"},
        {"both, CH1 disconnected", ViewBoth, Div200mV, true, false, "0.000,-10.000"},
        {"both, CH2 disconnected", ViewBoth, Div200mV, false, true, "50.000,0.000"},
        {"CH2", ViewCh2, Div200mV, false, false, "-10.000"},
        {"XY", ViewXY, Div200mV, false, false, "50.000,-10.000"},
        {"CH1-CH2", ViewDiff, Div200mV, false, false, "60.000"},
        // CH2's 4 pixels at 100 mV/div are 20 mV at CH1's 200 mV/div.
        {"CH1-CH2, CH2 at 100 mV/div", ViewDiff, Div100mV, false, false, "70.000"},
        {"CH1-CH2, CH2 disconnected", ViewDiff, Div200mV, false, true, "50.000"},
        {"CH1-CH2, both disconnected", ViewDiff, Div200mV, true, true, "0.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->View->setItemIndex(c.view);
        form->VoltDivCh2Group->setItemIndex(c.div2);
        // A disconnected channel keeps its column and reads 0 in it; in the difference it counts
        // as 0, so 50 - 0 stays 50.
        form->Ch1GroundBox->setChecked(c.ch1Off);
        form->Ch2GroundBox->setChecked(c.ch2Off);
        Cycle(dc);
        const auto lines = Lines(SweepTableOf(*form));
        // The header and the 442 frames of a sweep at 1 ms/div.
        ASSERT_EQ(lines.size(), 443u);
        for (std::size_t k = 1; k < lines.size(); ++k) {
            const std::string time = FormatFixed((k - 1) / 44.1, 4);
            ASSERT_EQ(lines[k], time + "," + c.row) << "line " << k;
        }
        if (c.view == ViewDiff) {
            // In this view Ch1Max holds the largest difference, which for a constant input is the
            // value in each row.
            EXPECT_EQ(Mv(Last().Ch1Max), c.row) << "the difference agrees with its readout";
        }
    }
}

TEST_F(ExportTest, NumbersUseAPointUnderACommaLocale)
{
    form->View->setItemIndex(ViewBoth);
    Cycle(MakeBuffer(Dc(-6200), Ramp(0, -1)));
    const std::string inC = SweepTableOf(*form);
    // Row of frame 1: 1 / 44.1 = 0.0227 ms, CH1 at 50 mV and CH2 at 1 / 124 = 0.008 mV. It makes
    // sure the text compared below has fractions in all three columns.
    ASSERT_NE(inC.find("\n0.0227,50.000,0.008\n"), std::string::npos);

    // Declared outside the block so that the results outlive the German locale and are compared
    // after the old one is back.
    std::string decimalPoint, inGerman;
    QString qtDecimalPoint, savedError;
    {
        GermanLocale german;
        if (!german.active())
            GTEST_SKIP() << "no de_DE.UTF-8 locale, and localedef could not make one";
        // Copied into a string, since localeconv's data changes when the locale does.
        decimalPoint = std::localeconv()->decimal_point;
        qtDecimalPoint = QLocale().decimalPoint();
        inGerman = SweepTableOf(*form);
        // Saving is tried under the locale too, so that the path to the file is covered as well as
        // the text.
        savedError = SaveSweepTable(*form, Path("german.csv"));
    }
    EXPECT_EQ(decimalPoint, ",") << "the locale is in force";
    EXPECT_EQ(qtDecimalPoint, ",");
    EXPECT_EQ(inGerman, inC);
    EXPECT_TRUE(savedError.isEmpty()) << savedError.toStdString();
    EXPECT_EQ(ReadFile(Path("german.csv")), inC);
}

TEST_F(ExportTest, WithoutASweepTheTableHasOnlyItsHeader)
{
    // The header follows the view even when there are no rows; a new window shows both channels.
    EXPECT_EQ(SweepTableOf(*form), "time_ms,CH1_mV,CH2_mV\n") << "before the first buffer";

    // Norm mode waiting for a trigger that silence never gives.
    form->TriggerSource->setItemIndex(1);
    form->TriggerMode->setItemIndex(1);
    Cycle(Silence);
    ASSERT_FALSE(Last().Triggered);
    EXPECT_EQ(SweepTableOf(*form), "time_ms,CH1_mV,CH2_mV\n");
}

TEST(SweepTable, ReadsZeroPastTheBufferAndWritesNoMinusOnZero)
{
    // Four frames of data; the sweep takes 442 from frame 1.
    const std::int16_t buffer[] = {0, 0, -124, 248, -248, 496, -372, 744};
    SweepGeometry geometry;
    geometry.Triggered = true;
    // TrigIndex counts values, not frames: 4 is frame 2, and one frame before the trigger makes
    // frame 1 the first row. Its values -124 and 248 read 1 mV and -2 mV.
    geometry.TrigIndex = 4;
    geometry.TrigPreFrames = 1;
    const auto lines = Lines(SweepTable(geometry, buffer));
    ASSERT_EQ(lines.size(), 443u);
    EXPECT_EQ(lines[1], "0.0000,1.000,-2.000");
    EXPECT_EQ(lines[3], "0.0454,3.000,-6.000");
    EXPECT_EQ(lines[4], "0.0680,0.000,0.000") << "past the buffer: 0, without a minus";
    EXPECT_EQ(lines[442], "10.0000,0.000,0.000");
}

// The saved file is read back and compared pixel by pixel with the two canvases: where the marker
// canvas is transparent the screen must show, elsewhere the marker.
TEST_F(ExportTest, PictureIsTheScreenWithTheMarkersOverIt)
{
    Cycle(MakeBuffer(Sine(12400, 441), Square(6200, 220.5)));
    form->MarkerImageMouseDown(Qt::LeftButton, 100, 150);
    form->MarkerImageMouseDown(Qt::RightButton, 300, 250);

    const QString error = SaveScreenPicture(*form, Path("screen.png"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QImage picture(Path("screen.png"));
    ASSERT_EQ(picture.size(), QSize(442, 401));

    const RasterCanvas& screen = form->ScopeCanvas;
    const RasterCanvas& overlay = form->MarkerCanvas;
    long fromOverlay = 0;
    long hidden = 0; // screen pixels a marker covers with another colour
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 442; ++x) {
            const bool marker = !overlay.isTransparent(x, y);
            const Rgb expected = marker ? overlay.pixel(x, y) : screen.pixel(x, y);
            // QImage gives the alpha in the top byte while the canvases' colours have none, so it
            // is masked off.
            ASSERT_EQ(picture.pixel(x, y) & 0xFFFFFF, expected) << x << "," << y;
            fromOverlay += marker;
            // Without pixels where the two canvases differ, a picture that left out the markers
            // could still pass.
            hidden += marker && overlay.pixel(x, y) != screen.pixel(x, y);
        }
    EXPECT_GT(fromOverlay, 60) << "two crosses with their names";
    EXPECT_GT(hidden, 0);
    EXPECT_EQ(picture.pixel(100, 150) & 0xFFFFFF, Marker1Color);
}

TEST_F(ExportTest, CtrlCCopiesThePictureToTheClipboard)
{
    Cycle(MakeBuffer(Sine(12400, 441), Dc(0)));
    form->MarkerImageMouseDown(Qt::LeftButton, 200, 100);
    // The file serves as the reference for the clipboard, so it is saved with the same sweep and
    // marker on the screen as when the key is pressed.
    ASSERT_TRUE(SaveScreenPicture(*form, Path("screen.png")).isEmpty());
    // An image left by an earlier copy must not pass for this one.
    QGuiApplication::clipboard()->clear();

    PressCtrl(Qt::Key_C);

    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    // QImage's comparison also looks at the pixel format, and a loaded PNG may have another one
    // than the clipboard's image, so both are converted first.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
              QImage(Path("screen.png")).convertToFormat(QImage::Format_RGB32));
}

TEST_F(ExportTest, AFailedWriteSaysWhy)
{
    Cycle(Silence);
    QDir(dir.path()).mkdir("folder");
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing folder", Path("no/such/folder/screen.out")},
        {"a folder", Path("folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString picture = SaveScreenPicture(*form, c.path);
        const QString table = SaveSweepTable(*form, c.path);
        EXPECT_FALSE(picture.isEmpty());
        EXPECT_FALSE(table.isEmpty());
        // Also true for the folder itself, which must not have been replaced by a file.
        EXPECT_FALSE(QFileInfo(c.path).isFile());
    }
    EXPECT_TRUE(SaveScreenPicture(*form, Path("no/such/folder/screen.png"))
                    .contains("No such file or directory"));
}

TEST_F(ExportTest, AWriteThatFailsHalfWayKeepsTheOldFile)
{
    Cycle(MakeBuffer(Sine(9830, 1000), Sine(6554, 500)));
    const QString csv = Path("sweep.csv");
    const QString png = Path("screen.png");
    for (const QString& path : {csv, png}) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    // A file-size limit stops the writes part way, as a full disk does.
    struct rlimit saved{};
    // The old limit is read first so that it can be put back before any other file is written.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with the error "File
    // too large", which the test looks for in both messages.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit alone lets an ordinary user raise it again afterwards. 100 bytes are
    // less than either file needs, so both saves fail part way.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Just the two saves run under the limit; the checks wait until it is lifted, because their
    // output may go to a file too.
    const QString table = SaveSweepTable(*form, csv);
    const QString picture = SaveScreenPicture(*form, png);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(table.contains("File too large")) << table.toStdString();
    EXPECT_TRUE(picture.contains("File too large")) << picture.toStdString();
    for (const QString& path : {csv, png}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "the old file");
    }
    // Hidden files are listed as well, to catch a temporary file left behind. The list comes
    // sorted by name, so screen.png stands first.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.csv*", "*.png*", ".*.new"}, QDir::Files | QDir::Hidden),
              (QStringList{"screen.png", "sweep.csv"}))
        << "nothing is left beside them";
}

TEST_F(ExportTest, AChosenLinkIsWrittenThrough)
{
    Cycle(MakeBuffer(Sine(9830, 1000), Sine(6554, 500)));
    const QString target = Path("kept.csv");
    // The target does not exist yet, so the link dangles and the save has to create the file it
    // names.
    ASSERT_TRUE(QFile::link(target, Path("link.csv")));
    ASSERT_TRUE(SaveSweepTable(*form, Path("link.csv")).isEmpty());
    // Had the save put a new file in the link's place, this would be an ordinary file and the
    // target would still be missing.
    EXPECT_TRUE(QFileInfo(Path("link.csv")).isSymLink());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("time_ms,CH1_mV,CH2_mV\n"));
}

TEST_F(ExportTest, AChainOfLinksIsWrittenToItsEndAndWhatIsNoWritableFileIsRefused)
{
    Cycle(MakeBuffer(Sine(9830, 1000), Sine(6554, 500)));
    // The path as bytes, for the system calls below that Qt does not wrap.
    const QByteArray folder = QFile::encodeName(dir.path());
    {
        QFile real(Path("real.csv"));
        ASSERT_TRUE(real.open(QIODevice::WriteOnly));
        real.write("the old table");
    }
    ASSERT_TRUE(QFile::link(Path("real.csv"), Path("l2.csv")));
    ASSERT_TRUE(QFile::link(Path("l2.csv"), Path("l1.csv")));
    const QString saved = SaveSweepTable(*form, Path("l1.csv"));
    EXPECT_TRUE(saved.isEmpty()) << saved.toStdString();
    EXPECT_TRUE(QFileInfo(Path("l1.csv")).isSymLink());
    EXPECT_TRUE(QFileInfo(Path("l2.csv")).isSymLink()) << "the second link was replaced";
    // A plain comparison, so that a failure does not print two whole tables.
    EXPECT_TRUE(ReadFile(Path("real.csv")) == SweepTableOf(*form)) << "real.csv does not hold the table";

    // A FIFO (a device node, as root: like /dev/null) and a file nobody may
    // write stay as they are, and the save says why.
    ASSERT_EQ(::mkfifo((folder + "/fifo.csv").constData(), 0666), 0);
    // Making a device node takes root's rights, so that case is set up and checked only then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((folder + "/null.csv").constData(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    {
        QFile locked(Path("locked.csv"));
        ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
        locked.write("kept");
    }
    // Set after the content is written. As root the system would let the write through in spite of
    // this mode, yet the save must refuse it there too.
    ASSERT_EQ(::chmod((folder + "/locked.csv").constData(), 0444), 0);
    const struct {
        const char* name;
        mode_t type;
        const char* because;
    } refused[] = {
        {"fifo.csv", S_IFIFO, "FIFO"},
        {"null.csv", S_IFCHR, "device"},
        {"locked.csv", S_IFREG, "may not be written"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        if (c.type == S_IFCHR && !root)
            continue;
        struct stat before{};
        // lstat looks at the entry itself and follows no link, so an entry swapped for a link
        // would show.
        ASSERT_EQ(::lstat((folder + "/" + c.name).constData(), &before), 0);
        const QString reason = SaveSweepTable(*form, Path(c.name));
        EXPECT_TRUE(reason.contains(c.because)) << reason.toStdString();
        struct stat after{};
        ASSERT_EQ(::lstat((folder + "/" + c.name).constData(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, c.type);
        // A file written beside it and renamed over it would have another inode number, even with
        // the same type.
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    }
    EXPECT_EQ(ReadFile(Path("locked.csv")), "kept");
}

TEST_F(ExportTest, AWorkingFolderWhoseNameIsNoTextIsWhereTheFileWindowSaves)
{
    // A file saved elsewhere first: a file window that cannot find its
    // folder falls back to the last one any file window visited.
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    Cycle(FrameRamps);
    PressCtrl(Qt::Key_E, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(Path("elsewhere/first"));
        // accept is protected in QFileDialog, so it is called by name as a slot.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(QFileInfo::exists(Path("elsewhere/first.csv")));

    // A new window, started in a folder named "café" in Latin-1: bytes a
    // file name may hold but UTF-8 cannot read.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/caf\xE9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const RemovedAtEnd removed(folder.toStdString());
    // The folder must be current before the new window is made, since that is the start the test
    // is about.
    ASSERT_EQ(::chdir(folder.constData()), 0);
    form.reset();
    form = std::make_unique<TMainForm>();
    Cycle(FrameRamps);
    const std::string table = SweepTableOf(*form);
    PressCtrl(Qt::Key_E, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The name offered, where it is offered.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    std::vector<std::string> names;
    // Listed with the system's calls, because the folder's bytes do not survive a conversion to
    // QString and back.
    if (DIR* list = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(list))
            if (std::string(entry->d_name).starts_with("Ostrel-sweep-"))
                names.emplace_back(entry->d_name);
        ::closedir(list);
    }
    ASSERT_EQ(names.size(), 1u) << "the table is not in the working folder";
    // This link leads to the working folder without its name having to be written as text.
    EXPECT_TRUE(ReadFile(QStringLiteral("/proc/self/cwd/") + QString::fromStdString(names[0])) == table);
    // The second table must not have gone to the folder visited last, the one a file window falls
    // back to.
    EXPECT_EQ(QDir(Path("elsewhere")).entryList(QDir::Files), QStringList{"first.csv"});
}

TEST_F(ExportTest, KeysAskForAFileAndSaveWhatWasShownWhenPressed)
{
    const struct {
        const char* name;
        Qt::Key key;
        const char* saved; // the name typed; the dialog adds the suffix
        const char* suffix;
    } cases[] = {
        {"Ctrl+S", Qt::Key_S, "picture", "png"},
        {"Ctrl+E", Qt::Key_E, "table", "csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cycle(FrameRamps);
        // Both references are taken before the key is pressed, since the dialog's callback draws
        // another sweep over this one.
        const QImage picture = ScreenPictureOf(*form);
        const std::string table = SweepTableOf(*form);
        QString offered;
        PressCtrl(c.key, [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            // Read before selectFile below replaces the name the dialog came up with.
            offered = dialog->selectedFiles().value(0);
            // Buffers go on arriving while the dialog is open.
            Cycle(MakeBuffer(Sine(12400, 441), Dc(-6200)));
            dialog->selectFile(Path(c.saved));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        EXPECT_TRUE(QFileInfo(offered).fileName().startsWith("Ostrel-")) << offered.toStdString();
        EXPECT_TRUE(offered.endsWith(QLatin1String(".") + c.suffix)) << offered.toStdString();
        EXPECT_EQ(QFileInfo(offered).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        const QString path = Path(QStringLiteral("%1.%2").arg(c.saved, c.suffix));
        if (c.key == Qt::Key_S)
            EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), picture);
        else
            EXPECT_EQ(ReadFile(path), table);
        // Makes sure the buffer that arrived during the dialog really changed the table; otherwise
        // saving the later sweep would pass unnoticed.
        EXPECT_NE(SweepTableOf(*form), table) << "the screen changed meanwhile";
    }
}

TEST_F(ExportTest, CtrlEWithoutASweepSaysSoAndAsksForNoFile)
{
    // Norm mode on CH1 with silent input never triggers, so the window has had a buffer but holds
    // no sweep.
    form->TriggerSource->setItemIndex(1);
    form->TriggerMode->setItemIndex(1);
    Cycle(Silence);
    ASSERT_FALSE(Last().Triggered);
    QString text;
    PressCtrl(Qt::Key_E, [&](QWidget* modal) {
        // A file dialog would fail this cast, so it also shows that no file was asked for.
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->accept();
    });
    EXPECT_TRUE(text.contains("nothing to save")) << text.toStdString();
}
