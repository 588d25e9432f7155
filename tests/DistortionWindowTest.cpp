// SPDX-License-Identifier: GPL-3.0-or-later
// The Distortion window on a live main window fed by the scripted device:
// what it shows of known signals, that it follows the view, Freeze, its
// level and weighting boxes, that its keys copy and save its figures, and
// that it leaves the Measurements and Spectrum windows' figures as they are.

#include "ScopeFixture.h"

#include "analysis/DistortionCycle.h"
#include "shell/AnalysisWindows.h"
#include "shell/DistortionWindow.h"
#include "shell/MainMenu.h"
#include "shell/MeasurementsWindow.h"
#include "shell/RadioGroup.h"
#include "shell/SpectrumWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

constexpr const char* Dash = "\u2014";

class DistortionWindowTest : public ScopeFixture {
protected:
    // Whole periods in a buffer of 4410 frames, so that buffer after buffer
    // joins up: CH1 a 1 kHz sine of 100 mV peak (12400 raw units, -23.01 dBV
    // and -8.44 dBFS) with 1 % of third harmonic, CH2 a 500 Hz square.
    const std::vector<std::int16_t> distorted =
        MakeBuffer([](int f) { return Sine(12400, 1000)(f) + Sine(124, 3000)(f); }, Square(6200, 500));
    const std::vector<std::int16_t> other = MakeBuffer(Sine(6200, 2000), Sine(6200, 700));

    DistortionWindow* Window() const { return form->Analysis->Distortion(); }
    QString Value(const char* name) const
    {
        const auto* label = Window()->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    double Number(const char* name) const
    {
        QString text = Value(name);
        while (!text.isEmpty() && !text.back().isDigit())
            text.chop(1);
        return text.toDouble();
    }
    /// Opens the window as the View menu does.
    void Open()
    {
        form->Menu->DistortionAction->trigger();
        ASSERT_NE(Window(), nullptr);
    }
};

} // namespace

TEST_F(DistortionWindowTest, F7OpensItAndItShowsTheFiguresOnceTheRecordIsFull)
{
    EXPECT_EQ(form->Menu->DistortionAction->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(form->Analysis->DistortionAnalysis(), nullptr) << "made when first shown";
    Open();
    // 32768 frames take 8 buffers: after 7 there is no record yet.
    Cycles(7, distorted);
    EXPECT_EQ(Value("Ch1FrequencyLabel"), Dash);
    Cycle(distorted);
    const struct {
        const char* label;
        const char* text;
    } expected[] = {
        {"Ch1FrequencyLabel", "1000.00Hz"},    {"Ch1LevelLabel", "-23.01dBV"},
        {"Ch1ThdDbLabel", "-40.00dB"},         {"Ch1ThdNDbLabel", "-40.00dB"},     {"Ch1SinadLabel", "40.00dB"},
        {"Ch1H3LevelLabel", "-40.00dBc"},      {"Ch1H2FrequencyLabel", "2000.00Hz"}, {"Ch1H10FrequencyLabel", "10000.00Hz"},
        // The square's third harmonic is 9.5 dB under its fundamental.
        {"Ch2FrequencyLabel", Dash},           {"Ch2ThdPercentLabel", Dash},       {"Ch2H3LevelLabel", Dash},
    };
    for (const auto& e : expected)
        EXPECT_EQ(Value(e.label), QString::fromUtf8(e.text)) << e.label;
    // The rounding to whole raw units adds a little to the harmonics.
    EXPECT_NEAR(Number("Ch1ThdPercentLabel"), 1.0, 0.001);
    // SINAD 40 dB: ENOB (40 - 1.76) / 6.02.
    EXPECT_NEAR(Number("Ch1EnobLabel"), 6.35, 0.005);

    Window()->ScaleBox->setCurrentIndex(1);
    EXPECT_EQ(Value("Ch1LevelLabel"), "-8.44dBFS");
    // The A curve lifts 3 kHz by 1.2 dB (IEC 61672-1) and leaves THD alone.
    const QString thd = Value("Ch1ThdPercentLabel");
    Window()->WeightingBox->setCurrentIndex(1);
    EXPECT_NEAR(Number("Ch1SinadLabel"), 40.0 - 1.2, 0.1);
    EXPECT_EQ(Value("Ch1ThdPercentLabel"), thd);
}

TEST_F(DistortionWindowTest, FollowsTheViewAndHoldsWhileFrozen)
{
    Open();
    Cycles(8, distorted);
    const struct {
        int view;
        bool ch1, ch2;
    } views[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, true, true}, {4, true, true}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        form->View->setItemIndex(v.view);
        Cycle(distorted);
        EXPECT_EQ(Window()->Headers[0]->isVisibleTo(Window()), v.ch1);
        EXPECT_EQ(Window()->Headers[1]->isVisibleTo(Window()), v.ch2);
        EXPECT_EQ(Window()->Values[0][FrequencyRow]->isVisibleTo(Window()), v.ch1);
        EXPECT_EQ(Window()->Values[1][FrequencyRow]->isVisibleTo(Window()), v.ch2);
        if (v.ch1) {
            EXPECT_EQ(Value("Ch1FrequencyLabel"), "1000.00Hz");
        }
    }

    form->FreezeBox->setChecked(true);
    Cycle(distorted); // takes the freeze
    Cycles(8, other);
    EXPECT_EQ(Value("Ch1FrequencyLabel"), "1000.00Hz");
    // A channel that comes into view while frozen shows the frozen record.
    form->View->setItemIndex(1);
    Cycle(other);
    form->View->setItemIndex(2);
    Cycle(other);
    EXPECT_NEAR(Number("Ch1ThdPercentLabel"), 1.0, 0.001);

    // Let go: the record starts afresh, not across the join.
    form->FreezeBox->setChecked(false);
    Cycle(other);
    Cycles(7, other);
    EXPECT_EQ(Value("Ch1FrequencyLabel"), Dash);
    Cycle(other);
    EXPECT_EQ(Value("Ch1FrequencyLabel"), "2000.00Hz");
    EXPECT_EQ(Value("Ch2FrequencyLabel"), "700.00Hz");
}

TEST_F(DistortionWindowTest, CtrlCCopiesAndCtrlESavesItsFigures)
{
    Open();
    form->View->setItemIndex(0);
    Cycles(8, distorted);
    QApplication::clipboard()->clear();
    Window()->show();
    QApplication::setActiveWindow(Window());
    QTest::keyClick(Window(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->hasImage()) << "the main window's Ctrl+C copies the screen, not this one's";
    const QStringList lines = copied->text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "\tCH1");
    EXPECT_EQ(lines[1], "Weighting\tnone");
    EXPECT_EQ(lines[2], "Frequency\t1000.00Hz");
    EXPECT_TRUE(lines[2 + ThdPercentRow].startsWith(QStringLiteral("THD\t1.000"))) << copied->text().toStdString();

    const QString path = dir.filePath(QStringLiteral("figures.csv"));
    bool asked = false;
    QTimer::singleShot(0, Window(), [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        asked = true;
        // Buffers go on arriving while the dialog is open.
        Cycles(8, other);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::keyClick(Window(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(asked);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList csv = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(csv.size(), 5);
    EXPECT_EQ(csv[0], "quantity,unit,CH1");
    EXPECT_EQ(csv[2], "frequency,Hz,1000.00") << "what was shown when the key was pressed";
    EXPECT_TRUE(csv[2 + ThdPercentRow].startsWith(QStringLiteral("thd,%,1.000"))) << csv[2 + ThdPercentRow].toStdString();
    EXPECT_EQ(Value("Ch1FrequencyLabel"), "2000.00Hz");
}

// The Measurements and Spectrum windows read the newest 8192 frames: the
// Distortion window's longer record beside them changes none of their
// texts. A tone that is not whole periods in a buffer, so that which frames
// are read matters.
TEST_F(DistortionWindowTest, LeavesTheMeasurementsAndSpectrumAsTheyAre)
{
    std::vector<std::vector<std::int16_t>> buffers;
    for (int b = 0; b < 10; ++b)
        buffers.push_back(MakeBuffer([b](int f) { return 9000 * std::sin(2 * M_PI * 1234.5 * (f + 4410.0 * b) / 44100.0); },
                                     [b](int f) { return 3000 * std::sin(2 * M_PI * 77.7 * (f + 4410.0 * b) / 44100.0); }));
    const auto texts = [&](bool withDistortion) {
        form.reset();
        form = std::make_unique<TMainForm>();
        form->Analysis->ShowMeasurements();
        form->Analysis->ShowSpectrum();
        if (withDistortion)
            form->Analysis->ShowDistortion();
        QStringList all;
        for (const auto& buffer : buffers) {
            Cycle(buffer);
            for (const QLabel* label : form->Analysis->Measurements()->findChildren<QLabel*>())
                all << label->text();
            for (const QLabel* label : form->Analysis->Spectrum()->PeakLabels)
                all << label->text();
        }
        return all;
    };
    const QStringList without = texts(false);
    const QStringList with = texts(true);
    EXPECT_EQ(with, without);
    EXPECT_FALSE(with.filter(QStringLiteral("Hz")).isEmpty()) << "frequencies were measured";
    EXPECT_NE(Value("Ch1FrequencyLabel"), Dash) << "the Distortion window was fed too";
}

TEST_F(DistortionWindowTest, AnalysesOnlyWhileOpen)
{
    Open();
    Cycles(2, distorted);
    const DistortionCycle* analysis = form->Analysis->DistortionAnalysis();
    EXPECT_EQ(analysis->history().validFrames(), 2 * 4410);
    Window()->hide();
    Cycles(3, distorted);
    EXPECT_EQ(analysis->history().validFrames(), 2 * 4410);
    // Open again: the frames before the gap are not joined to the new ones.
    form->Analysis->ShowDistortion();
    Cycle(distorted);
    EXPECT_EQ(analysis->history().validFrames(), 4410);
}
