// SPDX-License-Identifier: GPL-3.0-or-later
// The Spectrum window's bands and colours on a live main window fed by the
// scripted device: the band bars where the tones' levels put them, the
// band table that Ctrl+E saves, and channel colours that any eye tells
// apart, colour-blind ones included (judged on the pixels drawn).

#include "ScopeFixture.h"

#include "analysis/AnalysisCycle.h"
#include "analysis/FrequencyAxis.h"
#include "analysis/LevelAxis.h"
#include "shell/AnalysisWindows.h"
#include "shell/SpectrumWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SpectrumWindowTest : public ScopeFixture {
protected:
    void SetUp() override
    {
        ScopeFixture::SetUp();
        form->Analysis->ShowSpectrum();
        Window()->ScaleBox->setCurrentIndex(1); // dBFS
    }
    SpectrumWindow* Window() const { return form->Analysis->Spectrum(); }

    /// CH1 1 kHz at 12400 raw (-8.44 dBFS), CH2 250 Hz at 6200 (-14.46
    /// dBFS): whole periods in a buffer, so buffers join up.
    void Feed(int buffers) { Cycles(buffers, MakeBuffer(Sine(12400, 1000), Sine(6200, 250))); }

    QImage Plot() const { return Window()->Plot->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// A colour as CIE L*a*b*, after Machado, Oliveira and Fernandes' (2009)
// simulation of a colour vision deficiency of full severity (applied to
// linear RGB), or of normal vision (the identity).
using Matrix = std::array<std::array<double, 3>, 3>;
constexpr Matrix Normal{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Matrix Protanopia{{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216},
                             {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix Deuteranopia{{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413},
                               {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix Tritanopia{{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602},
                             {0.004733, 0.691367, 0.303900}}};

std::array<double, 3> Lab(QRgb color, const Matrix& vision)
{
    const auto linear = [](int byte) {
        const double c = byte / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double in[3] = {linear(qRed(color)), linear(qGreen(color)), linear(qBlue(color))};
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(vision[i][0] * in[0] + vision[i][1] * in[1] + vision[i][2] * in[2], 0.0, 1.0);
    // sRGB to XYZ (D65), then to L*a*b*.
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Difference(QRgb a, QRgb b, const Matrix& vision)
{
    const auto p = Lab(a, vision);
    const auto q = Lab(b, vision);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

} // namespace

// The colours actually drawn for the two traces, and those named in the
// legend, differ by a CIE76 distance of at least 20 (a difference seen at
// a glance) for normal vision and each kind of dichromacy, and stand out
// from the plot's background.
TEST_F(SpectrumWindowTest, TheChannelsColoursAreToldApartByAnyEye)
{
    Feed(3);
    const QImage plot = Plot();
    const QRect area = Window()->Plot->PlotArea();
    const QRgb background = plot.pixel(area.left() + 3, area.top() + 3);
    // The traces' colours: the two commonest colours of the area that are
    // neither background nor grid.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[plot.pixel(x, y)];
    std::vector<std::pair<int, QRgb>> common;
    for (const auto& [color, count] : counts)
        common.emplace_back(count, color);
    std::sort(common.rbegin(), common.rend());
    std::vector<QRgb> traces;
    for (const auto& [count, color] : common) {
        if (Difference(color, background, Normal) > 20 && qGray(color) > 100 && traces.size() < 2
            && (traces.empty() || Difference(color, traces[0], Normal) > 5))
            traces.push_back(color);
    }
    ASSERT_EQ(traces.size(), 2u);
    const QString legend1 = Window()->PeakLabels[0]->text();
    const QString legend2 = Window()->PeakLabels[1]->text();
    const std::set<QString> drawn{QColor(traces[0]).name(), QColor(traces[1]).name()};
    std::set<QString> named;
    for (const QString& name : {QColor(traces[0]).name(), QColor(traces[1]).name()})
        if (legend1.contains(name) || legend2.contains(name))
            named.insert(name);
    EXPECT_EQ(named, drawn) << legend1.toStdString() << " / " << legend2.toStdString();

    for (const auto& [name, vision] : {std::pair{"normal", Normal}, std::pair{"protanopia", Protanopia},
                                       std::pair{"deuteranopia", Deuteranopia}, std::pair{"tritanopia", Tritanopia}}) {
        EXPECT_GT(Difference(traces[0], traces[1], vision), 20.0) << name;
        EXPECT_GT(Difference(traces[0], background, vision), 20.0) << name;
        EXPECT_GT(Difference(traces[1], background, vision), 20.0) << name;
    }
}

// 1/3 octave bands: the 1 kHz band's bar of CH1 and the 250 Hz band's bar
// of CH2 reach the tones' levels, in the legend's colours; the bands
// without a tone stay far lower.
TEST_F(SpectrumWindowTest, BandBarsReachTheTonesLevels)
{
    Window()->BandsBox->setCurrentIndex(2);
    ASSERT_NE(Window()->Plot->Bands(), nullptr);
    EXPECT_EQ(Window()->Plot->Bands()->fraction(), 3);
    Feed(3);
    const QImage plot = Plot();
    const QRect area = Window()->Plot->PlotArea();
    const FrequencyAxis frequencies(FrequencyAxis::Logarithmic, area.width());
    const LevelAxis levels(area.height());
    // The colours the legend names.
    const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]{6}"));
    const QRgb ch1 = QColor(hex.match(Window()->PeakLabels[0]->text()).captured()).rgb();
    const QRgb ch2 = QColor(hex.match(Window()->PeakLabels[1]->text()).captured()).rgb();
    ASSERT_NE(ch1, ch2);

    const struct {
        double lowerHz, upperHz; // the band's edges
        bool left;               // CH1 draws in the left half of a band
        QRgb color;
        double levelDb;
    } bars[] = {{891.25, 1122.02, true, ch1, 20 * std::log10(12400.0 / 32768.0)},
                {222.72, 281.84, false, ch2, 20 * std::log10(6200.0 / 32768.0)}};
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.lowerHz);
        const double left = area.left() + frequencies.toPixel(bar.lowerHz);
        const double right = area.left() + frequencies.toPixel(bar.upperHz);
        const int x = static_cast<int>(bar.left ? left + (right - left) / 4 : right - (right - left) / 4);
        const int top = area.top() + static_cast<int>(std::lround(levels.toPixel(bar.levelDb)));
        EXPECT_EQ(plot.pixel(x, top + 2), bar.color);
        EXPECT_EQ(plot.pixel(x, area.bottom() - 2), bar.color);
        EXPECT_NE(plot.pixel(x, top - 2), bar.color);
    }
    // The 2 kHz band holds nothing but the rounding of the samples.
    const int x = area.left() + static_cast<int>(frequencies.toPixel(1995.3));
    const int floorRow = area.top() + static_cast<int>(levels.toPixel(-100.0));
    EXPECT_NE(plot.pixel(x, floorRow), ch1);
    EXPECT_NE(plot.pixel(x, floorRow), ch2);
}

// Ctrl+E saves the table of what is shown: the bands when they are on.
TEST_F(SpectrumWindowTest, CtrlESavesTheBandsWhenTheyAreShown)
{
    Feed(3);
    EXPECT_EQ(Lines(Window()->Table()).front(), "frequency_Hz,CH1_dB,CH2_dB");
    EXPECT_EQ(Lines(Window()->Table()).size(), 1u + 4097u);
    const struct {
        int index;
        std::size_t bands;
    } choices[] = {{1, 10}, {2, 31}, {3, 60}};
    for (const auto& c : choices) {
        Window()->BandsBox->setCurrentIndex(c.index);
        const auto lines = Lines(Window()->Table());
        EXPECT_EQ(lines.front(), "band_centre_Hz,CH1_dB,CH2_dB") << c.index;
        EXPECT_EQ(lines.size(), 1 + c.bands) << c.index;
    }

    Window()->BandsBox->setCurrentIndex(2);
    const std::string table = Window()->Table();
    bool ran = false;
    QTimer::singleShot(0, Window(), [&] {
        ran = true;
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(dir.filePath(QStringLiteral("bands")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QApplication::setActiveWindow(Window());
    QTest::keyClick(Window(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(ran) << "Ctrl+E opened no dialog";
    QFile file(dir.filePath(QStringLiteral("bands.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), table);
    // The 1 kHz third octave holds CH1's tone: -8.44 dBFS.
    const auto lines = Lines(table);
    EXPECT_EQ(lines[18].substr(0, lines[18].rfind(',')), "1000.00,-8.44");
}

// The low bands come from the bands' own spectrum of 65536 frames, fed
// only while bands are shown: 20 Hz in CH1 and 40 Hz in CH2 (whole periods
// in a buffer) read their levels within 0.1 dB in the 20 Hz and 40 Hz third
// octaves once 15 buffers (1.5 s) have come since bands were turned on. Until
// then the bands are summed over the spectrum's bins of 5.4 Hz, which spread
// a 20 Hz sine over the bands beside it: its band reads it more than 1 dB low.
// Bands turned off and on again start afresh.
TEST_F(SpectrumWindowTest, LowBandsReadTheirTonesOnceTheBandsOwnSpectrumIsFull)
{
    const auto buffer = MakeBuffer(Sine(12400, 20), Sine(6200, 40));
    const double ch1Db = 20 * std::log10(12400.0 / 32768.0);
    const double ch2Db = 20 * std::log10(6200.0 / 32768.0);
    // The levels of the 20 Hz band in CH1 and of the 40 Hz band in CH2.
    const auto levels = [&] {
        const auto lines = Lines(Window()->Table());
        EXPECT_EQ(lines[1].substr(0, lines[1].find(',')), "19.95");
        EXPECT_EQ(lines[4].substr(0, lines[4].find(',')), "39.81");
        const auto field = [](const std::string& line, int n) {
            std::size_t start = 0;
            for (int i = 0; i < n; ++i)
                start = line.find(',', start) + 1;
            return std::stod(line.substr(start, line.find(',', start) - start));
        };
        return std::pair{field(lines[1], 1), field(lines[4], 2)};
    };
    Window()->BandsBox->setCurrentIndex(2);
    const struct {
        int buffers; // fed since bands were turned on
        bool full;
    } steps[] = {{3, false}, {14, false}, {15, true}, {40, true}};
    for (int round = 0; round < 2; ++round) {
        int fed = 0;
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << step.buffers << " buffers");
            Cycles(step.buffers - fed, buffer);
            fed = step.buffers;
            const auto [ch1, ch2] = levels();
            if (step.full) {
                EXPECT_NEAR(ch1, ch1Db, 0.1);
                EXPECT_NEAR(ch2, ch2Db, 0.1);
            } else {
                EXPECT_LT(ch1, ch1Db - 1.0);
            }
        }
        Window()->BandsBox->setCurrentIndex(0);
        Cycle(buffer);
        Window()->BandsBox->setCurrentIndex(2);
    }
}
