// SPDX-License-Identifier: GPL-3.0-or-later
// The Measurements and Spectrum windows on a live main window fed by the
// scripted device: what they show of known signals, and that they follow
// the view, the Disconnect boxes, Freeze and the averaging.

#include "ScopeFixture.h"

#include "analysis/AnalysisCycle.h"
#include "capture/DemoWaveIn.h"
#include "shell/AnalysisWindows.h"
#include "shell/MeasurementsWindow.h"
#include "shell/RadioGroup.h"
#include "shell/SpectrumWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>

namespace {

class AnalysisWindowsTest : public ScopeFixture {
protected:
    std::uint64_t m_frame = 0;

    /// The next buffer of the built-in signal: CH1 a 1 kHz sine of 200 mV
    /// peak to peak, CH2 a 500 Hz square of 100 mV.
    std::vector<std::int16_t> DemoBuffer()
    {
        std::vector<std::int16_t> samples(8820);
        DemoWaveIn::Render(m_frame, samples.data(), 4410);
        m_frame += 4410;
        return samples;
    }
    void DemoCycles(int n)
    {
        for (int i = 0; i < n; ++i)
            Cycle(DemoBuffer());
    }
    QString Value(const char* name) const
    {
        const auto* label = form->Analysis->Measurements()->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    QString Peak(int channel) const { return form->Analysis->Spectrum()->PeakLabels[channel]->text(); }
};

} // namespace

TEST_F(AnalysisWindowsTest, MeasurementsOfTheBuiltInSignal)
{
    form->Analysis->ShowMeasurements();
    DemoCycles(3);
    const struct {
        const char* label;
        const char* text;
    } expected[] = {
        {"Ch1FrequencyLabel", "1000.00Hz"}, {"Ch1PeriodLabel", "1.00ms"},     {"Ch1RmsAcLabel", "70.71mV"},
        {"Ch1PeakToPeakLabel", "200.00mV"}, {"Ch2PeriodLabel", "2.00ms"},     {"Ch2RmsTotalLabel", "50.00mV"},
        {"Ch2PeakToPeakLabel", "100.00mV"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(Value(e.label), e.text) << e.label;
    // The square's edges fall between samples: its frequency within 0.05 %.
    EXPECT_NEAR(Value("Ch2FrequencyLabel").chopped(2).toDouble(), 500.0, 0.25);
    EXPECT_FALSE(form->Analysis->Measurements()->Headers[2]->isVisibleTo(form->Analysis->Measurements()))
        << "CH1-CH2 only in its view";
}

TEST_F(AnalysisWindowsTest, TheDifferenceColumnInItsViewAndADisconnectedChannelReadsSilence)
{
    form->Analysis->ShowMeasurements();
    form->View->setItemIndex(4);
    form->Ch2GroundBox->setChecked(true);
    DemoCycles(3);
    MeasurementsWindow* window = form->Analysis->Measurements();
    EXPECT_TRUE(window->Headers[2]->isVisibleTo(window));
    EXPECT_EQ(Value("Ch2FrequencyLabel"), "\u2014");
    EXPECT_EQ(Value("Ch2PeakToPeakLabel"), "0.00mV");
    // CH1 - 0 is CH1.
    EXPECT_EQ(Value("DifferenceFrequencyLabel"), "1000.00Hz");
    EXPECT_EQ(Value("DifferenceRmsAcLabel"), "70.71mV");
}

TEST_F(AnalysisWindowsTest, SpectrumPeaksOfTheBuiltInSignal)
{
    form->Analysis->ShowSpectrum();
    DemoCycles(3);
    // 70.7 mV RMS is -23.0 dBV; the square's fundamental, 4/pi of 50 mV
    // peak, -26.9 dBV.
    const QRegularExpression numbers(QStringLiteral("([-0-9.]+)Hz\\s+([-0-9.]+)dBV"));
    const auto peak = [&](int channel) {
        const QRegularExpressionMatch match = numbers.match(Peak(channel));
        EXPECT_TRUE(match.hasMatch()) << Peak(channel).toStdString();
        return std::pair{match.captured(1).toDouble(), match.captured(2).toDouble()};
    };
    const auto [f1, l1] = peak(0);
    EXPECT_NEAR(f1, 1000.0, 0.5);
    EXPECT_NEAR(l1, -23.0, 0.2);
    const auto [f2, l2] = peak(1);
    EXPECT_NEAR(f2, 500.0, 0.5);
    EXPECT_NEAR(l2, -26.9, 0.2);

    // dBFS: 12400 raw of a full scale of 32768 is -8.4 dBFS.
    form->Analysis->Spectrum()->ScaleBox->setCurrentIndex(1);
    EXPECT_TRUE(Peak(0).contains("dBFS")) << Peak(0).toStdString();
    const QRegularExpression dbfs(QStringLiteral("([-0-9.]+)dBFS"));
    EXPECT_NEAR(dbfs.match(Peak(0)).captured(1).toDouble(), 20 * std::log10(12400.0 / 32768.0), 0.2);
}

TEST_F(AnalysisWindowsTest, FreezeHoldsBothWindowsWhileTheInputChanges)
{
    form->Analysis->ShowMeasurements();
    form->Analysis->ShowSpectrum();
    DemoCycles(3);
    const QString frequency = Value("Ch1FrequencyLabel");
    const QString peak = Peak(0);
    ASSERT_EQ(frequency, "1000.00Hz");
    form->FreezeBox->setChecked(true);
    DemoCycles(1); // takes the freeze
    // Whole periods in a buffer, so that buffer after buffer joins up.
    const auto other = MakeBuffer(Sine(6200, 440), Sine(3100, 2200));
    Cycles(5, other);
    EXPECT_EQ(Value("Ch1FrequencyLabel"), frequency);
    EXPECT_EQ(Peak(0), peak);
    form->FreezeBox->setChecked(false);
    Cycles(3, other);
    EXPECT_EQ(Value("Ch1FrequencyLabel"), "440.00Hz");
    EXPECT_NE(Peak(0), peak);
}

TEST_F(AnalysisWindowsTest, AveragingFollowsItsChoiceAndStartsAfresh)
{
    form->Analysis->ShowSpectrum();
    SpectrumWindow* spectrum = form->Analysis->Spectrum();
    const AnalysisCycle& analysis = form->Analysis->Analysis();
    DemoCycles(4);
    EXPECT_EQ(analysis.spectrum().averaging(), SpectrumAveraging::Off);
    spectrum->AveragingBox->setCurrentIndex(2);
    EXPECT_EQ(analysis.spectrum().averaging(), SpectrumAveraging::Sixteen);
    EXPECT_EQ(analysis.spectrum().buffersAveraged(), 0) << "a new averaging starts afresh";
    DemoCycles(3);
    EXPECT_EQ(analysis.spectrum().buffersAveraged(), 3);
    spectrum->AveragingBox->setCurrentIndex(1);
    EXPECT_EQ(analysis.spectrum().averaging(), SpectrumAveraging::Four);
}

TEST_F(AnalysisWindowsTest, NothingIsAnalysedWhileNoWindowIsOpen)
{
    DemoCycles(3);
    EXPECT_EQ(form->Analysis->Analysis().history().validFrames(), 0);
    form->Analysis->ShowMeasurements();
    DemoCycles(1);
    EXPECT_EQ(form->Analysis->Analysis().history().validFrames(), 4410);
}

// After a gap in what the analysis was fed (a Freeze released, another
// input, the windows closed meanwhile) the next buffers are measured alone:
// the first buffer of a 440 Hz sine reads 440 Hz, not the irregular join
// of it with the 1 kHz before, and an averaged spectrum starts afresh
// rather than fading the 1 kHz out over seconds.
TEST_F(AnalysisWindowsTest, AGapInTheInputStartsTheAnalysisAfresh)
{
    const auto after = MakeBuffer(Sine(6200, 440), Sine(3100, 2200)); // whole periods: it joins itself
    const struct {
        const char* name;
        std::function<void()> gap;
    } gaps[] = {
        {"Freeze released",
         [&] {
             form->FreezeBox->setChecked(true);
             DemoCycles(1); // takes the freeze
             Cycles(3, after);
             form->FreezeBox->setChecked(false);
             Cycle(after); // lets it go: the next buffer is the first taken
         }},
        {"another input", [&] { form->RestartCapture(); }},
        {"windows closed",
         [&] {
             form->Analysis->Measurements()->hide();
             form->Analysis->Spectrum()->hide();
             Cycles(3, after);
             form->Analysis->ShowMeasurements();
             form->Analysis->ShowSpectrum();
         }},
    };
    for (const auto& gap : gaps) {
        SCOPED_TRACE(gap.name);
        form.reset();
        form = std::make_unique<TMainForm>();
        form->Analysis->ShowMeasurements();
        form->Analysis->ShowSpectrum();
        form->Analysis->Spectrum()->AveragingBox->setCurrentIndex(2);
        DemoCycles(6);
        ASSERT_TRUE(Peak(0).contains(QStringLiteral("1000.00Hz"))) << Peak(0).toStdString();
        gap.gap();
        Cycle(after);
        EXPECT_EQ(form->Analysis->Analysis().history().validFrames(), 4410);
        EXPECT_EQ(Value("Ch1FrequencyLabel"), "440.00Hz");
        Cycle(after);
        EXPECT_TRUE(Peak(0).contains(QStringLiteral("440.00Hz"))) << Peak(0).toStdString();
    }
}
