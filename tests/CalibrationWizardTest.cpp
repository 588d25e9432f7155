// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScopeFixture.h"
#include "support/LoopTicks.h"

#include "calibration/CalGlobals.h"
#include "calibration/wizard/CalUnit.h"
#include "common/NumberText.h"
#include "shell/FormStyle.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

/// The wizard over a live main window. A generator delivers a buffer every
/// 20 ms while the wizard waits for its measurement, when one is set.
class Wizard : public ScopeFixture {
protected:
    std::unique_ptr<TCalForm> wizard;
    std::vector<std::int16_t> signal = MakeBuffer(Sine(12000, 1000), Dc(0));
    bool generatorOn = true;
    QTimer generator;
    int buffersFed = 0;
    QStringList boxesSeen;
    QList<QPair<QWidget*, QString>> helpAsked;

    void SetUp() override
    {
        ScopeFixture::SetUp();
        wizard = std::make_unique<TCalForm>(form.get(), FormFont(), [this](QWidget* over, const QString& topic) {
            helpAsked << qMakePair(over, topic);
        });
        wizard->show();
        QObject::connect(&generator, &QTimer::timeout, [this] {
            if (generatorOn && wizard->Waiting()) {
                Cycle(signal);
                ++buffersFed;
            }
        });
        generator.start(20);
    }

    void TearDown() override
    {
        generator.stop();
        wizard.reset();
        ScopeFixture::TearDown();
    }

    /// Answers the next message box with \a button and notes its text.
    void answerNextBox(QMessageBox::StandardButton button)
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [this, poll, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxesSeen << box->text();
            box->button(button)->click();
            poll->deleteLater();
        });
        poll->start(5);
    }

    /// Runs \a check once the waiting wizard has been fed \a count buffers
    /// more: a count, not a time, so that a slow build cannot run it before
    /// the wizard has seen them.
    void afterBuffers(int count, std::function<void()> check)
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [this, poll, until = buffersFed + count, check] {
            if (buffersFed < until)
                return;
            poll->stop();
            poll->deleteLater();
            check();
        });
        poll->start(5);
    }

    /// Continue, type \a text, "Calibrate now".
    void enter(const QString& text)
    {
        wizard->Continue1Button->click();
        wizard->CalEdit->setText(text);
        wizard->CalibrateButton->click();
    }

    bool completed() const { return wizard->StepLabel->text() == TCalForm::CompletedText; }
};

} // namespace

TEST_F(Wizard, OpensAtTheIntroductionAndContinuesToTheEntry)
{
    EXPECT_EQ(wizard->windowTitle(), "Ostrel : calibration");
    EXPECT_TRUE(wizard->Continue1Button->isVisible());
    EXPECT_FALSE(wizard->CalEdit->isVisible());
    EXPECT_FALSE(wizard->StepLabel->isVisible());
    EXPECT_FALSE(wizard->CalibrateButton->isVisible());
    EXPECT_EQ(wizard->AbortButton->text(), "Abort");
    EXPECT_EQ(wizard->Label1->text(), "WARNING : read the calibration procedure (help file) first !");

    wizard->Continue1Button->click();
    EXPECT_FALSE(wizard->Continue1Button->isVisible());
    EXPECT_TRUE(wizard->CalEdit->isVisible());
    EXPECT_TRUE(wizard->CalibrateButton->isVisible());
    EXPECT_EQ(wizard->StepLabel->height(), 72);
    EXPECT_EQ(wizard->StepLabel->text(),
              "Connect an AC signal with a known amplitude to the CH1 input.\n"
              "The frequency must be in the range of 100Hz - 5kHz.\n"
              "The amplitude must be in the range of 100mV - 500mV peak to peak.\n"
              "\n"
              "Enter the peak to peak value of the amplitude in mV :");
}

TEST_F(Wizard, HelpOpensTheCalibrationTopicOverTheWizard)
{
    wizard->HelpButton->click();
    ASSERT_EQ(helpAsked.size(), 1);
    EXPECT_EQ(helpAsked[0].first, wizard.get());
    EXPECT_EQ(helpAsked[0].second, QStringLiteral("SHM_contents0015"));
}

TEST_F(Wizard, ChecksTheEntryBeforeItMeasures)
{
    enum Box { None, Error, Warning, TooLarge };
    struct Case {
        const char* text;
        Box box;
        QMessageBox::StandardButton answer;
        bool measured;
    } const cases[] = {
        {"100", None, QMessageBox::NoButton, true},        {"500", None, QMessageBox::NoButton, true},
        {"  250", None, QMessageBox::NoButton, true},      {"99.9", Warning, QMessageBox::Ok, true},
        {"500.1", Warning, QMessageBox::Cancel, false},    {"abc", Error, QMessageBox::Ok, false},
        {"", Error, QMessageBox::Ok, false},               {"1,5", Error, QMessageBox::Ok, false},
        {"250 ", Error, QMessageBox::Ok, false},           {"1e999", Error, QMessageBox::Ok, false},
        // A value whose factor would not be finite is no number either.
        {"1e307", Error, QMessageBox::Ok, false},          {"-1e307", Error, QMessageBox::Ok, false},
        // The signal's 24000 raw steps peak to peak at a factor of 100000
        // (the largest kept) are 19354838.7 mV; 65535 steps, the whole
        // input, 52850806.5 mV: a value above that can give no factor kept.
        {"19354838", Warning, QMessageBox::Ok, true},      {"52850807", TooLarge, QMessageBox::Ok, false},
        {"-52850807", TooLarge, QMessageBox::Ok, false},   {"1e300", TooLarge, QMessageBox::Ok, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxesSeen.clear();
        CalFactor = 1.0;
        CalDone = false;
        wizard->hide();
        wizard->show();
        if (c.box != None)
            answerNextBox(c.answer);
        enter(c.text);
        QCoreApplication::processEvents();
        const QString expectedBox = c.box == Error ? TCalForm::InvalidValueText
            : c.box == Warning                     ? TCalForm::OutOfRangeText
            : c.box == TooLarge                    ? TCalForm::ValueTooLargeText
                                                   : QString();
        EXPECT_EQ(boxesSeen, c.box == None ? QStringList{} : QStringList{expectedBox});
        EXPECT_EQ(completed(), c.measured);
        EXPECT_EQ(CalDone, c.measured);
        EXPECT_FALSE(CalRequest);
        if (c.measured) {
            EXPECT_FALSE(wizard->CalEdit->isVisible());
            EXPECT_EQ(wizard->AbortButton->text(), "Close");
            double value = 0;
            ASSERT_TRUE(ParseNumber(c.text, value));
            EXPECT_DOUBLE_EQ(CalFactor, 124 * value / 24000.0);
        } else {
            EXPECT_TRUE(wizard->CalEdit->text().isEmpty()) << "a refused entry is emptied";
            EXPECT_TRUE(wizard->CalEdit->isVisible());
            EXPECT_EQ(wizard->CalibrateButton->text(), "Calibrate now");
            EXPECT_DOUBLE_EQ(CalFactor, 1.0);
        }
    }
}

TEST_F(Wizard, TheMeasurementSetsTheFactorForTheBufferItWasTakenOn)
{
    // Raw extremes +12000 and -12800: a 200 mV reference gives 1.0; asking
    // for 400 mV gives 2.0, and the same buffer is already drawn doubled.
    signal = MakeBuffer(Ramp(12000, 0), Ramp(-12800, 0));
    signal[0] = 12000;
    enter("400");
    ASSERT_TRUE(completed());
    EXPECT_DOUBLE_EQ(CalFactor, 2.0);
    EXPECT_EQ(DisplayBuffer[0], 24000);
    EXPECT_EQ(DisplayBuffer[1], -25600);

    // One request, one measurement: later buffers leave the factor alone.
    Cycle(MakeBuffer(Sine(3000, 500), Dc(0)));
    EXPECT_DOUBLE_EQ(CalFactor, 2.0);

    // And the close keeps it in the calibration file.
    form->close();
    QFile file(dir.filePath("Ostrel.cal"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "2.000\r\n");
}

TEST_F(Wizard, PeaksOnCh2EnterTheMeasurement)
{
    signal = MakeBuffer(Sine(1000, 1000), Square(5000, 500));
    enter("200");
    ASSERT_TRUE(completed());
    EXPECT_DOUBLE_EQ(CalFactor, 124 * 200 / 10000.0);
}

TEST_F(Wizard, ReopeningStartsAgainWithTheLastValueKept)
{
    enter("250");
    ASSERT_TRUE(completed());
    wizard->hide();
    wizard->show();
    EXPECT_TRUE(wizard->Continue1Button->isVisible());
    EXPECT_FALSE(wizard->CalEdit->isVisible());
    EXPECT_EQ(wizard->AbortButton->text(), "Abort");
    wizard->Continue1Button->click();
    EXPECT_EQ(wizard->CalEdit->text(), "250");
    EXPECT_EQ(wizard->CalibrateButton->text(), "Calibrate now");
}

TEST_F(Wizard, AbortWhileBuffersArriveLetsTheMeasurementInThenCloses)
{
    generatorOn = false;
    QTimer::singleShot(30, [this] {
        wizard->AbortButton->click();
        Cycle(signal);
    });
    enter("240");
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_DOUBLE_EQ(CalFactor, 124 * 240 / 24000.0);
    EXPECT_FALSE(CalRequest);
}

TEST_F(Wizard, AbortWithNoBuffersArrivingClosesAndWithdrawsTheRequest)
{
    generatorOn = false;
    // How long the wizard holds on after the abort, in ticks of a 20 ms
    // timer: a slow build or a busy machine gives fewer, never more.
    LoopTicks ticks;
    int abortedAt = -1;
    QTimer::singleShot(30, [&] {
        abortedAt = ticks.count();
        wizard->AbortButton->click();
    });
    enter("240");
    ASSERT_GE(abortedAt, 0) << "the abort was never clicked";
    EXPECT_LE(ticks.count() - abortedAt, 50) << "the wizard must let the user out within about a second";
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(CalRequest) << "the request is withdrawn";
    EXPECT_FALSE(CalDone);
    EXPECT_DOUBLE_EQ(CalFactor, 1.0);
    // A buffer arriving later measures nothing.
    Cycle(signal);
    EXPECT_DOUBLE_EQ(CalFactor, 1.0);
}

TEST_F(Wizard, AFlatInputGivesNoFactorAndTheWizardSaysSo)
{
    const std::vector<std::int16_t> flat(8820, 37);
    signal = flat;
    // Five buffers: the wizard says why at its next look after the first.
    afterBuffers(5, [this] {
        EXPECT_TRUE(CalRequest) << "the request stays pending";
        EXPECT_DOUBLE_EQ(CalFactor, 1.0);
        EXPECT_TRUE(wizard->StepLabel->text().startsWith("The input is flat"));
        signal = MakeBuffer(Sine(12000, 1000), Dc(0));
    });
    enter("200");
    ASSERT_TRUE(completed());
    EXPECT_DOUBLE_EQ(CalFactor, 124 * 200 / 24000.0);
}

TEST_F(Wizard, ASignalTooSmallForTheValueGivesNoFactorAndTheWizardSaysSo)
{
    // Two raw steps peak to peak for 2000 mV: a factor of 124000, more than
    // the readouts can show.
    signal = MakeBuffer(Square(1, 100), Dc(0));
    afterBuffers(5, [this] {
        EXPECT_TRUE(CalRequest) << "the request stays pending";
        EXPECT_DOUBLE_EQ(CalFactor, 1.0);
        EXPECT_EQ(wizard->StepLabel->text(), QString(TCalForm::SignalTooSmallText).remove(QLatin1Char('\r')));
        signal = MakeBuffer(Sine(12000, 1000), Dc(0));
    });
    answerNextBox(QMessageBox::Ok);
    enter("2000");
    ASSERT_TRUE(completed());
    EXPECT_EQ(boxesSeen, QStringList{TCalForm::OutOfRangeText});
    EXPECT_DOUBLE_EQ(CalFactor, 124 * 2000 / 24000.0);
}
