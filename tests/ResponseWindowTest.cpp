// SPDX-License-Identifier: GPL-3.0-or-later
// The Frequency response window on the offscreen platform, measuring
// through a simulated sound path (the one-pole low-pass at 1 kHz, 300 ms
// late, 16-bit, a little noise): Measure, wait for the result, read the
// readouts, the plot and the CSV; the messages of bad conditions; the
// overlays; the keys and the View menu.

#include "ScopeFixture.h"
#include "support/DigitalFilter.h"
#include "support/SimulatedResponseDevice.h"
#include "response/ResponseOverlays.h"
#include "shell/AnalysisWindows.h"
#include "shell/MainMenu.h"
#include "shell/ResponsePlot.h"
#include "shell/ResponseWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>

namespace {

// Drives the response window as a user would: the tests click its buttons, push simulated input
// through the device in 100 ms blocks, then compare labels, plot traces, saved files and the
// overlay list with values worked out from the known filter. The fixture's window holds the
// address of the fixture's device, so a test changes the sound path by assigning a new device into
// the same object before it measures. Keyboard exports go through a real modal file dialog,
// answered from a timer. The last test reaches the window through the main form's menu instead,
// and gives and takes away the device there.
constexpr std::size_t DelayFrames = 13230; // 300 ms

// Returned by value, so a bad-condition case can alter one field of its copy and leave the rest as
// in the good path.
SimulatedResponseDevice::Path lowPassPath()
{
    SimulatedResponseDevice::Path path;
    path.deviceUnderTest = DigitalFilter::onePoleLowPass(1000.0);
    path.delayFrames = DelayFrames;
    path.noiseRms = 0.5;
    return path;
}

/// Numbers written the German way (a decimal comma) while it lives, for
/// Qt and the C library, with a locale compiled for the purpose when the
/// system has none.
class GermanNumbers {
public:
    // The member initialisers have already stored the previous C and Qt number locales when this
    // body runs, so the destructor can put them back.
    GermanNumbers()
    {
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            // The output name contains a slash, so localedef writes the compiled locale into the
            // temporary folder, where no system rights are needed. The call blocks until the tool
            // ends.
            QProcess::execute(QStringLiteral("localedef"),
                              {"-i", "de_DE", "-f", "UTF-8", m_folder.filePath("de_DE.UTF-8")});
            // The C library looks for locales under LOCPATH, so this must be set before setlocale
            // is tried again.
            qputenv("LOCPATH", m_folder.path().toLocal8Bit());
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanNumbers()
    {
        QLocale::setDefault(m_qtLocale);
        std::setlocale(LC_NUMERIC, m_numeric.c_str());
        qunsetenv("LOCPATH");
    }
    // A null locale name only asks for the current one. rfind from position 0 can match at the
    // start only, so "de_DE.UTF-8" passes and "C" does not.
    bool active() const { return std::string(std::setlocale(LC_NUMERIC, nullptr)).rfind("de_DE", 0) == 0; }

private:
    QTemporaryDir m_folder;
    // Copied into a string because a later setlocale call may overwrite the storage the returned
    // pointer refers to.
    std::string m_numeric = std::setlocale(LC_NUMERIC, nullptr);
    QLocale m_qtLocale;
};

// Public: the table of bad conditions acts on it from lambdas.
class ResponseWindowTest : public ::testing::Test {
public:
    // Declared before the window that takes its address, so it is built first and destroyed last.
    SimulatedResponseDevice device{lowPassPath()};
    ResponseWindow window{&device, nullptr};
    QTemporaryDir dir;

    /// Presses Measure and feeds the window the simulated input, 100 ms at
    /// a time, until the measurement ends.
    void Measure()
    {
        window.MeasureButton->click();
        // 200 rounds of 4410 frames are 882000 frames, 20 s at 44.1 kHz. The bound turns a
        // measurement that never ends into a failure instead of a hang.
        for (int i = 0; i < 200 && window.Measuring(); ++i) {
            device.pump(4410);
            QCoreApplication::processEvents();
        }
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_FALSE(window.Measuring()) << "no end after 20 s of input";
    }

    /// Presses \a key with Ctrl in the window; \a whileModal runs inside
    /// the modal window it opens.
    void PressCtrl(Qt::Key key, const std::function<void(QWidget*)>& whileModal)
    {
        window.show();
        // Qt matches window shortcuts against the active window, so the key would otherwise find
        // no target.
        QApplication::setActiveWindow(&window);
        bool ran = false;
        // Queued before the key is sent, because a modal dialog holds keyClick in its own event
        // loop until it closes. The timer fires inside that loop, while the captured locals are
        // still alive.
        QTimer::singleShot(0, &window, [&] {
            ran = true;
            QWidget* modal = QApplication::activeModalWidget();
            whileModal(modal);
            // Closes a dialog the callback left open, for example after a failed ASSERT in it, so
            // that keyClick can return.
            if (modal && modal->isVisible())
                modal->close();
        });
        QTest::keyClick(&window, key, Qt::ControlModifier);
        EXPECT_TRUE(ran) << "the key opened no modal window";
    }

    /// Saves through the key's file dialog as \a name in the test's folder.
    QString SaveWith(Qt::Key key, const QString& name)
    {
        const QString path = dir.filePath(name);
        PressCtrl(key, [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(path);
            // accept is protected in QFileDialog, so it is invoked by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        return path;
    }

    static QString Read(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened gives a marker text, which a comparison shows plainly,
        // where an empty string could pass for an empty file.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
};

} // namespace

TEST_F(ResponseWindowTest, MeasureShowsTheResponseItsReadoutsAndItsTable)
{
    EXPECT_EQ(window.PeakLabel->text(), "Highest gain: \u2014");
    Measure();
    EXPECT_EQ(window.Plot->Message(), "");
    ASSERT_EQ(window.Plot->Traces().size(), 1u);
    EXPECT_TRUE(window.MeasureButton->isEnabled());
    EXPECT_FALSE(window.StopButton->isEnabled());

    // Highest at the low end, 0 dB; the corner at 1 kHz within 1 %.
    const QRegularExpression peak(QStringLiteral("^Highest gain: \u2212?0\\.0\\d dB at 2\\d\\.\\d\\d Hz$"));
    EXPECT_TRUE(peak.match(window.PeakLabel->text()).hasMatch()) << window.PeakLabel->text().toStdString();
    // The dash stands for the lower corner, which a low-pass does not have. The groups capture the
    // number and the optional "k" of the upper one.
    const QRegularExpression corner(QStringLiteral("^\u22123 dB: \u2014 and ([0-9.]+) (k?)Hz$"));
    const QRegularExpressionMatch match = corner.match(window.HalfPowerLabel->text());
    ASSERT_TRUE(match.hasMatch()) << window.HalfPowerLabel->text().toStdString();
    // A label of "1.002 kHz" becomes 1.002 × 1000 = 1002 Hz, inside the 10 Hz allowed.
    EXPECT_NEAR(match.captured(1).toDouble() * (match.captured(2).isEmpty() ? 1.0 : 1000.0), 1000.0, 10.0);
    // 13230 frames at 44.1 kHz.
    EXPECT_EQ(window.DelayLabel->text(), "Delay: 300.000 ms (13230.00 frames)");

    // Ctrl+E: 1/24-octave points from 20 Hz, "." whatever the locale.
    const GermanNumbers german;
    if (!german.active())
        ADD_FAILURE() << "no German locale to write numbers with a comma";
    const QString table = Read(SaveWith(Qt::Key_E, QStringLiteral("lowpass.csv")));
    EXPECT_EQ(table.toStdString(), window.ShownCsv());
    const QStringList lines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header and 240 points. The last is 20 × 2^(239/24), about 19897 Hz; the next would be
    // 20480 Hz.
    ASSERT_EQ(lines.size(), 241);
    EXPECT_EQ(lines[0], "frequency_Hz,gain_dB,phase_deg");
    const DigitalFilter lowPass = DigitalFilter::onePoleLowPass(1000.0);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 3) << lines[i].toStdString();
        bool ok[3];
        const double hz = fields[0].toDouble(&ok[0]);
        const double gain = fields[1].toDouble(&ok[1]);
        const double phase = fields[2].toDouble(&ok[2]);
        ASSERT_TRUE(ok[0] && ok[1] && ok[2]) << lines[i].toStdString();
        // Two written decimals round by up to 0.005 Hz, which the tolerance just covers.
        EXPECT_NEAR(hz, 20.0 * std::pow(2.0, (i - 1) / 24.0), 0.006);
        // Evaluated at the frequency as written in the table, so its rounding adds no error to the
        // gain and phase checks.
        const std::complex<double> h = lowPass.response(hz);
        if (hz <= 15000.0) {
            EXPECT_NEAR(gain, 20.0 * std::log10(std::abs(h)), 0.1) << hz;
        }
        if (hz <= 10000.0) {
            EXPECT_NEAR(phase, std::arg(h) * 180.0 / std::numbers::pi, 2.0) << hz;
        }
    }

    // Smoothed, the shown curve and its table change with it.
    window.SmoothingBox->setCurrentIndex(1);
    EXPECT_NE(window.ShownCsv(), table.toStdString());
    EXPECT_TRUE(corner.match(window.HalfPowerLabel->text()).hasMatch());
}

TEST_F(ResponseWindowTest, CtrlSSavesThePlotAsShown)
{
    Measure();
    window.resize(900, 600);
    // Both images are brought to one pixel format, since QImage compares images of different
    // formats as unequal.
    const QImage shown = window.Plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage saved = QImage(SaveWith(Qt::Key_S, QStringLiteral("plot.png"))).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(saved, shown);
    // The newest curve is black on white: some pixels of it are there.
    int black = 0;
    // Guards against two equal but blank images: each pixel with a grey value under 64 counts as
    // one.
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            black += qGray(saved.pixel(x, y)) < 64;
    EXPECT_GT(black, 200);
}

TEST_F(ResponseWindowTest, BadConditionsShowTheirMessageInPlaceOfThePlot)
{
    // The cases run in this order on one window and one device, so each also shows that a
    // measurement can start after the previous failure. The last three set no path and run on the
    // one "too loud" left.
    const struct {
        const char* name;
        std::function<void(ResponseWindowTest&)> act;
        const char* says;
    } cases[] = {
        {"nothing connected",
         [](ResponseWindowTest& t) {
             SimulatedResponseDevice::Path path = lowPassPath();
             path.ch1Connected = false;
             // With the noise left on, the unconnected input would not be silent.
             path.noiseRms = 0.0;
             t.device = SimulatedResponseDevice(path);
             t.Measure();
         },
         "No response: the input stayed silent \u2014 check the connection."},
        {"too loud",
         [](ResponseWindowTest& t) {
             SimulatedResponseDevice::Path path = lowPassPath();
             path.deviceUnderTest = DigitalFilter::gain(4.0);
             t.device = SimulatedResponseDevice(path);
             t.Measure();
         },
         "The input clipped on CH1: lower the level."},
        {"the sound server went away",
         [](ResponseWindowTest& t) {
             // Clicks and pumps by hand, since Measure() would run to the end and leave nothing to
             // interrupt.
             t.window.MeasureButton->click();
             t.device.pump(4410);
             t.device.fail("The sound server went away.");
         },
         "The measurement stopped: The sound server went away."},
        {"Stop",
         [](ResponseWindowTest& t) {
             t.window.MeasureButton->click();
             t.device.pump(4410);
             EXPECT_TRUE(t.window.StopButton->isEnabled());
             EXPECT_FALSE(t.window.LengthBox->isEnabled());
             t.window.StopButton->click();
         },
         "The measurement was stopped before its end."},
        {"the window closed",
         [](ResponseWindowTest& t) {
             t.window.show();
             t.window.MeasureButton->click();
             t.device.pump(4410);
             t.window.close();
             EXPECT_FALSE(t.device.running()) << "the sweep plays on";
             t.window.show();
         },
         "The measurement was stopped before its end."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*this);
        EXPECT_FALSE(window.Measuring());
        EXPECT_EQ(window.Plot->Message().toStdString(), c.says);
        EXPECT_EQ(window.PeakLabel->text(), "Highest gain: \u2014");
        EXPECT_EQ(window.HalfPowerLabel->text(), "\u22123 dB: \u2014");
        EXPECT_EQ(window.DelayLabel->text(), "Delay: \u2014");
        EXPECT_TRUE(window.MeasureButton->isEnabled());
        EXPECT_TRUE(window.LengthBox->isEnabled());
    }
    // A good measurement takes the message's place again.
    device = SimulatedResponseDevice(lowPassPath());
    Measure();
    EXPECT_EQ(window.Plot->Message(), "");
    EXPECT_NE(window.PeakLabel->text(), "Highest gain: \u2014");
}

TEST_F(ResponseWindowTest, SettingsThatCannotBeMeasuredAreRefusedWithTheReason)
{
    window.StartBox->setValue(5000.0);
    window.EndBox->setValue(100.0);
    window.MeasureButton->click();
    EXPECT_FALSE(window.Measuring());
    // No start was counted, so the settings were refused before the device was touched.
    EXPECT_EQ(device.starts(), 0);
    EXPECT_EQ(window.StatusLabel->text(), "The end frequency (100 Hz) must be above the start frequency (5000 Hz).");

    ResponseWindow alone(nullptr, nullptr);
    alone.MeasureButton->click();
    EXPECT_FALSE(alone.Measuring());
    EXPECT_EQ(alone.StatusLabel->text(), "There is no sound output to play the sweep on.");
}

TEST_F(ResponseWindowTest, EarlierMeasurementsStayAsOverlaysEachInItsOwnColour)
{
    window.LengthBox->setValue(1.0);
    for (int i = 0; i < 7; ++i)
        Measure();
    // The newest and five before it; the oldest went.
    ASSERT_EQ(window.Overlays().all().size(), 5u);
    ASSERT_EQ(window.OverlayList->count(), 5);
    EXPECT_EQ(window.Plot->Traces().size(), 6u);
    // The list runs newest first and keeps the original numbers: measurement 7 is the current
    // curve, rows 0 to 4 are 6 to 2, and 1 was dropped.
    EXPECT_TRUE(window.OverlayList->item(0)->text().startsWith("6: ")) << window.OverlayList->item(0)->text().toStdString();
    EXPECT_TRUE(window.OverlayList->item(4)->text().startsWith("2: "));
    std::set<Rgb> colors;
    for (const ResponsePlot::Trace& trace : window.Plot->Traces())
        colors.insert(trace.color);
    EXPECT_EQ(colors.size(), 6u);

    // Removing one frees its colour for the next.
    EXPECT_FALSE(window.RemoveOverlayButton->isEnabled());
    window.OverlayList->setCurrentRow(2);
    // Read before the click, since afterwards index 2 refers to another overlay.
    const std::size_t freed = window.Overlays().all()[2].color;
    window.RemoveOverlayButton->click();
    EXPECT_EQ(window.OverlayList->count(), 4);
    EXPECT_EQ(window.Plot->Traces().size(), 5u);
    Measure();
    ASSERT_EQ(window.Overlays().all().size(), 5u);
    // Removing row 2 left 6, 5, 3 and 2. The new measurement turns 7 into the first overlay, which
    // takes the one free colour, and with five overlays none is dropped.
    EXPECT_EQ(window.Overlays().all()[0].color, freed);
    // The current curve is the last trace and keeps its fixed colour, whatever the overlays use.
    EXPECT_EQ(window.Plot->Traces().back().color, ResponseCurrentColor);
}

class ResponseMenuTest : public ScopeFixture {};

TEST_F(ResponseMenuTest, F8OpensTheWindowWhichMeasuresOnTheDeviceTheProgramGives)
{
    ASSERT_NE(form->Menu->ResponseAction, nullptr);
    EXPECT_EQ(form->Menu->ResponseAction->shortcut(), QKeySequence(Qt::Key_F8));
    form->Menu->ResponseAction->trigger();
    ResponseWindow* window = form->Analysis->Response();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Frequency response");
    window->MeasureButton->click();
    EXPECT_EQ(window->StatusLabel->text(), "There is no sound output to play the sweep on.");

    SimulatedResponseDevice device(lowPassPath());
    // The window is already open here, so it must take up a device given later.
    form->Analysis->SetResponseDevice(&device);
    window->MeasureButton->click();
    EXPECT_TRUE(device.running());
    // The device is a local that dies before the form does, so it has to be withdrawn while it
    // still exists, and withdrawing it must stop the sweep.
    form->Analysis->SetResponseDevice(nullptr);
    EXPECT_FALSE(device.running()) << "the old device was left playing";
}
