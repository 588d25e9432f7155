// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's settings: the check that clamps them and says what was
// wrong, and the command line's --generate WAVE[:FREQ[:LEVEL]].

#include "generator/GenerateOption.h"
#include "generator/SettingsCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Feeds settings and option texts to CheckSettings and ParseGenerateOption and compares the
// clamped values, flags and messages that come back. Tables hold the single-fault and parsing
// cases, and each table drives one parameterized test; plain tests cover rounding, the order of
// problems and the defaults. The two halves meet where an accepted option text must also pass
// CheckSettings. The check repairs a wrong value and reports it, while the parser refuses the
// whole text. Each case builds its own settings, so the tests share no state and can run in any
// order.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// The check

struct BadValue {
    const char* name;
    // Applied to default settings. It must break a single field, since the test asserts exactly
    // one problem.
    std::function<void(GeneratorSettings&)> spoil;
    SettingsField field;
    // Returns a double for waveforms too, so that one expected-value column serves every field.
    std::function<double(const GeneratorSettings&)> read;
    // Compared exactly, without a tolerance. A NaN that slipped through the check would fail here,
    // as NaN equals nothing.
    double clampedTo;
    // Each piece is looked for on its own, so their order in the message is not tested.
    std::vector<std::string> saying; // pieces the sentence must hold
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadValue. Without it a failing case would be shown as raw bytes.
void PrintTo(const BadValue& c, std::ostream* os)
{
    *os << c.name;
}

class CheckBadValue : public testing::TestWithParam<BadValue> {
};

double leftHz(const GeneratorSettings& s) { return s.left.frequencyHz; }
double rightHz(const GeneratorSettings& s) { return s.right.frequencyHz; }
double leftDb(const GeneratorSettings& s) { return s.left.levelDbfs; }
double rightDb(const GeneratorSettings& s) { return s.right.levelDbfs; }
double phase(const GeneratorSettings& s) { return s.rightPhaseDegrees; }
// The cast lets an enum value stand in clampedTo; small integers are exact in a double.
double leftWave(const GeneratorSettings& s) { return static_cast<double>(s.left.waveform); }
double rightWave(const GeneratorSettings& s) { return static_cast<double>(s.right.waveform); }
constexpr double SineValue = static_cast<double>(Waveform::Sine);

TEST_P(CheckBadValue, ClampsItAndSaysWhatWasWrongAndWhatIsAllowed)
{
    const BadValue& c = GetParam();
    GeneratorSettings settings;
    c.spoil(settings);
    const CheckedSettings checked = CheckSettings(settings);
    // An assertion that ends the test, because problems[0] is read right after it.
    ASSERT_EQ(checked.problems.size(), 1u);
    EXPECT_EQ(checked.problems[0].field, c.field);
    EXPECT_EQ(c.read(checked.settings), c.clampedTo);
    for (const std::string& piece : c.saying)
        EXPECT_NE(checked.problems[0].message.find(piece), std::string::npos) << checked.problems[0].message;

    // The clamped settings pass the check as they are.
    const CheckedSettings again = CheckSettings(checked.settings);
    // Checking twice must change nothing more: a phase of 450 comes back as 90, and 90 has to stay
    // 90 without a new problem.
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.settings, checked.settings);
}

// Three kinds of repair are expected. Frequencies and levels beyond a limit, infinity included, go
// to the nearest limit: 25000 becomes 20000. NaN has no nearest limit and gives 1000 Hz, -20 dBFS
// or 0 degrees. A finite phase is wrapped by whole turns, so 450 - 360 = 90 and -90 + 360 = 270,
// while an infinite one becomes 0.
INSTANTIATE_TEST_SUITE_P(Table, CheckBadValue, testing::Values(
    BadValue{"left frequency too high", [](GeneratorSettings& s) { s.left.frequencyHz = 25000; },
             SettingsField::LeftFrequency, leftHz, 20000, {"Left", "25000 Hz", "from 1 Hz to 20000 Hz"}},
    BadValue{"right frequency too low", [](GeneratorSettings& s) { s.right.frequencyHz = 0.5; },
             SettingsField::RightFrequency, rightHz, 1, {"Right", "0.5 Hz", "from 1 Hz to 20000 Hz"}},
    BadValue{"frequency not a number", [](GeneratorSettings& s) { s.left.frequencyHz = NaN; },
             SettingsField::LeftFrequency, leftHz, 1000, {"not a number", "from 1 Hz to 20000 Hz"}},
    BadValue{"frequency infinite", [](GeneratorSettings& s) { s.right.frequencyHz = Inf; },
             SettingsField::RightFrequency, rightHz, 20000, {"infinity", "out of range"}},
    BadValue{"left level above full scale", [](GeneratorSettings& s) { s.left.levelDbfs = 3; },
             SettingsField::LeftLevel, leftDb, 0, {"Left", "3 dBFS", "from -100 dBFS to 0 dBFS"}},
    BadValue{"right level too low", [](GeneratorSettings& s) { s.right.levelDbfs = -120.25; },
             SettingsField::RightLevel, rightDb, -100, {"Right", "-120.25 dBFS", "from -100 dBFS to 0 dBFS"}},
    BadValue{"level not a number", [](GeneratorSettings& s) { s.right.levelDbfs = NaN; },
             SettingsField::RightLevel, rightDb, -20, {"not a number"}},
    BadValue{"phase beyond a turn", [](GeneratorSettings& s) { s.rightPhaseDegrees = 450; },
             SettingsField::RightPhase, phase, 90, {"450 degrees", "from 0 to 360 degrees", "taken as 90 degrees"}},
    BadValue{"negative phase", [](GeneratorSettings& s) { s.rightPhaseDegrees = -90; },
             SettingsField::RightPhase, phase, 270, {"-90 degrees", "taken as 270 degrees"}},
    BadValue{"phase not a number", [](GeneratorSettings& s) { s.rightPhaseDegrees = NaN; },
             SettingsField::RightPhase, phase, 0, {"not a number"}},
    BadValue{"phase infinite", [](GeneratorSettings& s) { s.rightPhaseDegrees = -Inf; },
             SettingsField::RightPhase, phase, 0, {"-infinity"}},
    BadValue{"same as Left on the Left", [](GeneratorSettings& s) { s.left.waveform = Waveform::SameAsLeft; },
             SettingsField::LeftWaveform, leftWave, SineValue, {"Right output only"}},
    BadValue{"unknown waveform", [](GeneratorSettings& s) { s.right.waveform = static_cast<Waveform>(42); },
             SettingsField::RightWaveform, rightWave, SineValue, {"unknown", "same as the Left"}}));

TEST(CheckSettings, TakesTheLimitsAndRoundsFrequenciesToHundredthsWithoutAProblem)
{
    struct Case {
        double hz;
        double levelDbfs;
        double phaseDegrees;
        double expectedHz;
    };
    // Rounding works on hundredths: 1234.567 is 123456.7 hundredths, which gives 123457 and so
    // 1234.57. 19999.996 rounds up onto the limit itself. A phase of 360 is allowed and stays 360
    // instead of wrapping to 0.
    const Case cases[] = {
        {1.0, -100.0, 0.0, 1.0},
        {20000.0, 0.0, 360.0, 20000.0},
        {1234.567, -6.0, 90.0, 1234.57},
        {1234.564, -6.0, 90.0, 1234.56},
        {19999.996, -6.0, 90.0, 20000.0},
        {0.999999, -6.0, 90.0, 1.0}, // clamped, then a problem
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        GeneratorSettings settings;
        settings.left.frequencyHz = c.hz;
        settings.right.frequencyHz = c.hz;
        settings.left.levelDbfs = c.levelDbfs;
        settings.rightPhaseDegrees = c.phaseDegrees;
        const CheckedSettings checked = CheckSettings(settings);
        // The range is judged on the value as given, not as rounded: 0.999999 would round to 1.00,
        // yet it must still be reported.
        EXPECT_EQ(checked.ok(), c.hz >= 1.0);
        EXPECT_EQ(checked.settings.left.frequencyHz, c.expectedHz);
        EXPECT_EQ(checked.settings.right.frequencyHz, c.expectedHz);
        EXPECT_EQ(checked.settings.left.levelDbfs, c.levelDbfs);
        EXPECT_EQ(checked.settings.rightPhaseDegrees, c.phaseDegrees);
    }
}

TEST(CheckSettings, ReportsEveryWrongValueInTheOrderOfTheFields)
{
    GeneratorSettings settings;
    // The assignments run opposite to the expected report. A struct keeps no trace of the order it
    // was filled in, so the order of the problems comes from the check alone.
    settings.rightPhaseDegrees = 400;
    settings.right.levelDbfs = 1;
    settings.left.frequencyHz = 0;
    settings.left.waveform = Waveform::SameAsLeft;
    const CheckedSettings checked = CheckSettings(settings);
    ASSERT_EQ(checked.problems.size(), 4u);
    EXPECT_EQ(checked.problems[0].field, SettingsField::LeftWaveform);
    EXPECT_EQ(checked.problems[1].field, SettingsField::LeftFrequency);
    EXPECT_EQ(checked.problems[2].field, SettingsField::RightLevel);
    EXPECT_EQ(checked.problems[3].field, SettingsField::RightPhase);
}

TEST(CheckSettings, TheDefaultsAreRightAndTheOutputIsOff)
{
    const GeneratorSettings defaults;
    const CheckedSettings checked = CheckSettings(defaults);
    EXPECT_TRUE(checked.ok());
    // Equality of the whole struct shows that neither clamping nor rounding touches a default.
    EXPECT_EQ(checked.settings, defaults);
    EXPECT_FALSE(defaults.outputOn);
    EXPECT_EQ(defaults.left.frequencyHz, 1000.0);
    EXPECT_EQ(defaults.left.levelDbfs, -20.0);
}

// ---------------------------------------------------------------------------
// --generate

struct GoodText {
    const char* text;
    Waveform waveform;
    // The value after parsing and rounding, so the text 1234.567 expects 1234.57.
    double hz;
    double levelDbfs;
};

void PrintTo(const GoodText& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class GenerateGood : public testing::TestWithParam<GoodText> {
};

TEST_P(GenerateGood, GivesTheSameSignalOnBothOutputsSwitchedOn)
{
    const GoodText& c = GetParam();
    const GenerateOption option = ParseGenerateOption(c.text);
    ASSERT_TRUE(option.ok) << option.message;
    EXPECT_TRUE(option.message.empty());
    const GeneratorSettings& s = option.settings;
    EXPECT_TRUE(s.outputOn);
    EXPECT_EQ(s.left.waveform, c.waveform);
    EXPECT_EQ(s.left.frequencyHz, c.hz);
    EXPECT_EQ(s.left.levelDbfs, c.levelDbfs);
    EXPECT_TRUE(s.left.on);
    // The Right follows the Left by its waveform, so its own frequency is not compared; its level
    // is, because each output carries one.
    EXPECT_EQ(s.right.waveform, Waveform::SameAsLeft);
    EXPECT_EQ(s.right.levelDbfs, c.levelDbfs);
    EXPECT_TRUE(s.right.on);
    EXPECT_EQ(s.rightPhaseDegrees, 0.0);
    // Whatever the parser accepts must leave the check nothing to clamp or report.
    EXPECT_TRUE(CheckSettings(s).ok());
}

// A field that is missing or empty takes its default, 1000 Hz or -20 dBFS. The empty field still
// holds its place: in triangle::-3 the -3 is the level, not the frequency. Waveform names match in
// either case, and numbers may have an exponent, as 1e3.
INSTANTIATE_TEST_SUITE_P(Table, GenerateGood, testing::Values(
    GoodText{"sine", Waveform::Sine, 1000, -20},
    GoodText{"sine:1000:-6", Waveform::Sine, 1000, -6},
    GoodText{"square:440", Waveform::Square, 440, -20},
    GoodText{"pink::-20", Waveform::PinkNoise, 1000, -20},
    GoodText{"white", Waveform::WhiteNoise, 1000, -20},
    GoodText{"white::", Waveform::WhiteNoise, 1000, -20},
    GoodText{"triangle::-3", Waveform::Triangle, 1000, -3},
    GoodText{"sawtooth:20000:0", Waveform::Sawtooth, 20000, 0},
    GoodText{"SINE:1:-100", Waveform::Sine, 1, -100},
    GoodText{"Sawtooth:1234.567", Waveform::Sawtooth, 1234.57, -20},
    GoodText{"sine:1e3:-6.5", Waveform::Sine, 1000, -6.5},
    GoodText{"sine::", Waveform::Sine, 1000, -20}));

struct BadText {
    const char* text;
    std::vector<std::string> saying;
};

// The quotes keep the empty text visible in a failure.
void PrintTo(const BadText& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class GenerateBad : public testing::TestWithParam<BadText> {
};

// Out of range is an error here and is not clamped, and the settings of a refused option are not
// looked at.
TEST_P(GenerateBad, SaysWhichValueIsWrongAndWhatIsAllowed)
{
    const BadText& c = GetParam();
    const GenerateOption option = ParseGenerateOption(c.text);
    EXPECT_FALSE(option.ok);
    for (const std::string& piece : c.saying)
        EXPECT_NE(option.message.find(piece), std::string::npos) << option.message;
}

// A field must be a number as a whole, so 1kHz is refused although it starts with a digit, while
// -5 is read as a number and then found out of range. Noise refuses even 1000, the default
// frequency, and the hint keeps the level that was given: white:50:-6 is answered with white::-6.
// Three colons make four fields, one too many.
INSTANTIATE_TEST_SUITE_P(Table, GenerateBad, testing::Values(
    BadText{"", {"needs a waveform", "sine, square, triangle, sawtooth, white or pink"}},
    BadText{":1000", {"needs a waveform"}},
    BadText{"noise", {"Unknown waveform 'noise'", "sine, square, triangle, sawtooth, white or pink"}},
    BadText{"sin:1000", {"Unknown waveform 'sin'"}},
    BadText{"sine:0", {"frequency 0 Hz", "out of range", "from 1 Hz to 20000 Hz"}},
    BadText{"sine:20000.01", {"frequency 20000.01 Hz", "out of range"}},
    BadText{"sine:-5", {"frequency -5 Hz", "out of range"}},
    BadText{"sine:abc", {"frequency 'abc'", "not a number", "from 1 Hz to 20000 Hz"}},
    BadText{"sine:1kHz", {"frequency '1kHz'", "not a number"}},
    BadText{"sine:1000:1", {"level 1 dBFS", "out of range", "from -100 dBFS to 0 dBFS"}},
    BadText{"sine:1000:-100.5", {"level -100.5 dBFS", "out of range"}},
    BadText{"sine:1000:loud", {"level 'loud'", "not a number", "from -100 dBFS to 0 dBFS"}},
    BadText{"pink:1000", {"Noise has no frequency", "pink::-20"}},
    BadText{"white:50:-6", {"Noise has no frequency", "white::-6"}},
    BadText{"sine:1000:-6:0", {"at most three fields", "not 4"}}));

} // namespace
