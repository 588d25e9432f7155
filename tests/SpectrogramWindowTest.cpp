// SPDX-License-Identifier: GPL-3.0-or-later
// The Spectrogram window on a live main window fed by the scripted device:
// F9 opens it, columns arrive and scroll, Freeze holds them, the pointer
// reads frequency, time and level, the choices redraw what is kept, and
// Ctrl+S saves the picture. Colours are checked against the published
// viridis ends; levels against the tones fed.

#include "ScopeFixture.h"

#include "analysis/SpectrogramTimeAxis.h"
#include "shell/AnalysisWindows.h"
#include "shell/MainMenu.h"
#include "shell/SpectrogramPlot.h"
#include "shell/SpectrogramWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

constexpr double BinHz = 44100.0 / 8192.0;
constexpr Rgb Floor = 0x440154;   // viridis at 0: the scale's floor and below
constexpr Rgb Ceiling = 0xFDE725; // viridis at 1: the ceiling and above

class SpectrogramWindowTest : public ScopeFixture {
protected:
    long m_frame = 0;

    /// The next buffer of CH1 a tone centred on \a bin1, CH2 on \a bin2, at
    /// half and a quarter of full scale (-6.02 and -12.04 dBFS); continuous
    /// from buffer to buffer.
    std::vector<std::int16_t> Tones(int bin1, int bin2)
    {
        std::vector<std::int16_t> samples(8820);
        for (int f = 0; f < 4410; ++f, ++m_frame) {
            const double phase = 2 * std::numbers::pi * m_frame / 8192.0;
            samples[2 * f] = static_cast<std::int16_t>(std::lround(16384 * std::sin(bin1 * phase)));
            samples[2 * f + 1] = static_cast<std::int16_t>(std::lround(8192 * std::sin(bin2 * phase)));
        }
        return samples;
    }
    void Feed(int buffers, int bin1 = 186, int bin2 = 93)
    {
        for (int b = 0; b < buffers; ++b)
            Cycle(Tones(bin1, bin2));
    }

    SpectrogramWindow* Open()
    {
        QAction* action = form->Menu->SpectrogramAction;
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F9));
        action->trigger();
        SpectrogramWindow* window = form->Analysis->Spectrogram();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window && window->isVisible());
        return window;
    }

    SpectrogramWindow* Window() const { return form->Analysis->Spectrogram(); }
    SpectrogramPlot* Plot() const { return Window()->Plot; }
    QRect Area() const { return Plot()->PictureArea(); }
    QImage Picture() const { return Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static Rgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

    /// Moves the pointer to \a position over the plot.
    void Point(QPoint position)
    {
        QMouseEvent move(QEvent::MouseMove, position, Plot()->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Plot(), &move);
    }

    /// The readout: frequency, seconds ago and level, or nothing.
    struct Readout
    {
        bool read = false;
        double hz = 0, ago = 0, db = 0;
    };
    Readout Read() const
    {
        static const QRegularExpression pattern(QStringLiteral("^([0-9.]+) Hz   ([0-9.]+) s ago   (-?[0-9.]+) dBFS$"));
        const QRegularExpressionMatch match = pattern.match(Window()->PointerLabel->text());
        if (!match.hasMatch())
            return {};
        return {true, match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble()};
    }

    /// The row of the picture that reads loudest under the pointer in the
    /// column \a fromRight pixels left of its right edge.
    int LoudestRow(int fromRight)
    {
        int best = -1;
        double loudest = -1000.0;
        for (int y = Area().top(); y <= Area().bottom(); ++y) {
            Point(QPoint(Area().right() - fromRight, y));
            const Readout readout = Read();
            if (readout.read && readout.db > loudest) {
                loudest = readout.db;
                best = y;
            }
        }
        return best;
    }
};

} // namespace

// The tone's row lights up in every column made; the rest of the picture
// lies below the floor, and where no column was made yet it is black.
TEST_F(SpectrogramWindowTest, F9OpensItAndColumnsArriveAndScroll)
{
    SpectrogramWindow* window = Open();
    ASSERT_NE(window, nullptr);
    Feed(3);
    // 13230 frames: columns at 8192, 10240 and 12288.
    EXPECT_EQ(window->Analysis().columnsMade(), 3);

    const int toneRow = LoudestRow(1);
    ASSERT_GE(toneRow, 0);
    QImage picture = Picture();
    const QRect area = Area();
    const double columnWidth = SpectrogramTimeAxis(10, area.width()).columnWidth();
    const int newest = area.right() - 1;
    EXPECT_GT(qGray(picture.pixel(newest, toneRow)), 180) << std::hex << At(picture, newest, toneRow);
    EXPECT_EQ(At(picture, newest, area.bottom() - 5), Floor) << "far from the tone: below the floor";
    const int third = static_cast<int>(area.right() + 1 - 2.5 * columnWidth);
    EXPECT_GT(qGray(picture.pixel(third, toneRow)), 180);
    const int before = static_cast<int>(area.right() + 1 - 3.5 * columnWidth);
    EXPECT_EQ(At(picture, before, toneRow), 0x000000u) << "no column there yet";

    // Two more buffers: four more columns; the first three moved left.
    Feed(2);
    EXPECT_EQ(window->Analysis().columnsMade(), 7);
    picture = Picture();
    EXPECT_GT(qGray(picture.pixel(static_cast<int>(area.right() + 1 - 6.5 * columnWidth), toneRow)), 180);
    EXPECT_EQ(At(picture, static_cast<int>(area.right() + 1 - 7.5 * columnWidth), toneRow), 0x000000u);
}

TEST_F(SpectrogramWindowTest, ThePointerReadsFrequencyTimeAndLevel)
{
    Open();
    Feed(4);
    // 17640 frames: 5 columns, each with the tone of bin 186 (1001.29 Hz) at -6.02 dBFS.
    const int toneRow = LoudestRow(1);
    ASSERT_GE(toneRow, 0);
    Point(QPoint(Area().right() - 1, toneRow));
    Readout readout = Read();
    ASSERT_TRUE(readout.read) << Window()->PointerLabel->text().toStdString();
    // A row of a 400-row logarithmic axis spans 1.8 % of its frequency.
    EXPECT_NEAR(readout.hz, 186 * BinHz, 0.01 * 186 * BinHz);
    EXPECT_EQ(readout.ago, 0.0);
    EXPECT_NEAR(readout.db, -6.02, 0.02);

    // Four columns back: 4 * 2048 / 44100 = 0.19 s ago; five back: no column.
    const double columnWidth = SpectrogramTimeAxis(10, Area().width()).columnWidth();
    Point(QPoint(static_cast<int>(Area().right() + 1 - 4.5 * columnWidth), toneRow));
    readout = Read();
    ASSERT_TRUE(readout.read);
    EXPECT_NEAR(readout.ago, 0.19, 0.005);
    Point(QPoint(static_cast<int>(Area().right() + 1 - 5.5 * columnWidth), toneRow));
    EXPECT_TRUE(Window()->PointerLabel->text().endsWith(QStringLiteral("s ago   \u2014")))
        << Window()->PointerLabel->text().toStdString();

    // CH2's tone, a quarter of full scale on bin 93 (500.6 Hz).
    Window()->ChannelBox->setCurrentIndex(1);
    EXPECT_EQ(Window()->Analysis().columnsMade(), 0) << "another channel starts afresh";
    Feed(2);
    const int row2 = LoudestRow(1);
    Point(QPoint(Area().right() - 1, row2));
    readout = Read();
    EXPECT_NEAR(readout.hz, 93 * BinHz, 0.01 * 93 * BinHz);
    EXPECT_NEAR(readout.db, -12.04, 0.02);
    EXPECT_GT(row2, toneRow) << "a lower tone lies lower";

    // Off the picture: the hint instead of a readout.
    Point(QPoint(2, 2));
    EXPECT_FALSE(Read().read);
    EXPECT_TRUE(Window()->PointerLabel->text().startsWith(QStringLiteral("Point at the picture")));
}

// Freeze holds the picture; after its release, or after another input, no
// column spans the gap: the first one waits for 8192 new frames and holds
// only the new tone.
TEST_F(SpectrogramWindowTest, FreezeHoldsThePictureAndNoColumnSpansAGap)
{
    const struct {
        const char* name;
        bool freeze;
    } gaps[] = {{"Freeze released", true}, {"another input", false}};
    for (const auto& gap : gaps) {
        SCOPED_TRACE(gap.name);
        form.reset();
        form = std::make_unique<TMainForm>();
        Open();
        Feed(3);
        if (gap.freeze) {
            form->FreezeBox->setChecked(true);
            Feed(1); // takes the freeze
            const long long frozen = Window()->Analysis().columnsMade();
            const QImage held = Picture();
            Feed(5, 500, 93);
            EXPECT_EQ(Window()->Analysis().columnsMade(), frozen);
            EXPECT_EQ(Picture(), held);
            form->FreezeBox->setChecked(false);
        } else {
            form->RestartCapture();
        }
        const long long before = Window()->Analysis().columnsMade();
        Feed(3, 500, 93);
        const long long after = Window()->Analysis().columnsMade() - before;
        ASSERT_GE(after, 1);
        for (int age = 0; age < after; ++age) {
            EXPECT_NEAR(Window()->Analysis().levelDb(age, 500), -6.02, 0.01) << age;
            EXPECT_LT(Window()->Analysis().levelDb(age, 186), -100.0) << "the tone before the gap, in column " << age;
        }
        EXPECT_NEAR(Window()->Analysis().levelDb(static_cast<int>(after), 186), -6.02, 0.01) << "the last before it";
    }
}

// Axis, span and range draw the kept columns afresh; a level above the
// ceiling takes its colour, one under the floor the floor's.
TEST_F(SpectrogramWindowTest, TheChoicesRedrawWhatIsKept)
{
    SpectrogramWindow* window = Open();
    Feed(5);
    const long long made = window->Analysis().columnsMade();
    const int logRow = LoudestRow(1);

    window->AxisBox->setCurrentIndex(1);
    EXPECT_EQ(window->Analysis().columnsMade(), made);
    const int linearRow = LoudestRow(1);
    // 1001 Hz lies 4.5 % up a linear axis, 56 % up the logarithmic one.
    EXPECT_NEAR(Area().bottom() - linearRow, 0.0454 * (Area().height() - 1), 1.5);
    EXPECT_LT(logRow, linearRow);

    // 30 s: a column is a third as wide.
    window->SpanBox->setCurrentIndex(1);
    const double width30 = SpectrogramTimeAxis(30, Area().width()).columnWidth();
    QImage picture = Picture();
    EXPECT_GT(qGray(picture.pixel(static_cast<int>(Area().right() + 1 - (made - 0.5) * width30), linearRow)), 180);
    EXPECT_EQ(At(picture, static_cast<int>(Area().right() + 1 - (made + 1.5) * width30), linearRow), 0x000000u);

    // -6 dBFS over a ceiling of -20: the top colour; the rest, under a floor
    // of -60, the bottom one.
    window->CeilingBox->setValue(-20);
    window->FloorBox->setValue(-60);
    picture = Picture();
    EXPECT_EQ(At(picture, Area().right() - 1, linearRow), Ceiling);
    EXPECT_EQ(At(picture, Area().right() - 1, Area().top() + 5), Floor);

    // The floor stays a step under the ceiling.
    window->FloorBox->setValue(0);
    EXPECT_EQ(window->FloorBox->value(), -30);
    window->CeilingBox->setValue(-100);
    EXPECT_EQ(window->CeilingBox->value(), -20);
}

TEST_F(SpectrogramWindowTest, ADisconnectedChannelIsSilenceAndClosingForgets)
{
    SpectrogramWindow* window = Open();
    form->Ch1GroundBox->setChecked(true);
    Feed(3);
    ASSERT_EQ(window->Analysis().columnsMade(), 3);
    EXPECT_EQ(window->Analysis().levelDb(0, 186), -200.0);

    form->Ch1GroundBox->setChecked(false);
    window->close();
    Feed(3);
    EXPECT_EQ(window->Analysis().columnsMade(), 3) << "nothing fed while closed";
    Open();
    EXPECT_EQ(window->Analysis().columnsMade(), 0) << "opened again: a new picture";
    Feed(2);
    EXPECT_EQ(window->Analysis().columnsMade(), 1);
    EXPECT_NEAR(window->Analysis().levelDb(0, 186), -6.02, 0.01);
}

TEST_F(SpectrogramWindowTest, CtrlSSavesThePictureAsPng)
{
    SpectrogramWindow* window = Open();
    Feed(3);
    const QImage shown = Picture();
    QString offered;
    bool ran = false;
    QTimer::singleShot(0, window, [&] {
        ran = true;
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->selectedFiles().value(0);
        // Buffers go on arriving while the dialog is open.
        Feed(2, 500, 93);
        dialog->selectFile(dir.filePath(QStringLiteral("picture")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(ran) << "Ctrl+S opened no dialog";
    EXPECT_TRUE(QFileInfo(offered).fileName().startsWith(QStringLiteral("Ostrel-spectrogram-")))
        << offered.toStdString();
    const QImage saved(dir.filePath(QStringLiteral("picture.png")));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), shown) << "the picture as it was when asked for";
    EXPECT_NE(Picture(), shown) << "the picture moved on meanwhile";
}
