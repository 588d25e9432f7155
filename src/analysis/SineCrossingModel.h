// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where between two samples a fast signal crosses a level.

#include <initializer_list>
#include <vector>

/// Times a crossing between two samples on a sine of the signal's period. A
/// straight line through two samples of a 20 kHz tone, 163 degrees apart,
/// misses the crossing by up to a quarter of a sample (11 % of the period);
/// the sine through them does not.
///
/// Up to 10 kHz the sine goes through the two samples on either side of the
/// crossing: exact for a sine, and for other waves little different from a
/// straight line, as over the 82 degrees or less between two samples both
/// bend little (the straight line misses a 10 kHz sine by 0.04 samples at
/// most). Above 10 kHz every signal the sound card passes
/// (nothing above 20 kHz) is a sine, but there the sine through two samples
/// far apart magnifies their noise; so the sine (amplitude and phase) is
/// fitted by least squares to FitSamples samples around the crossing.
///
/// The crossing on the sine is looked up in a table made per period.
/// setPeriod() costs a few dozen sines, crossing() a few multiplications.
/// Storage is taken at construction; nothing else allocates.
class SineCrossingModel
{
public:
    /// Crossings of one direction to time: for each k with straddles[k] at
    /// 0 or above, the crossing between samples straddles[k] and
    /// straddles[k] + 1 goes to times[k]; the other times are left as they are.
    struct Run
    {
        const int* straddles = nullptr;
        double* times = nullptr;
        int count = 0;
    };

    /// Samples the sine is fitted to above 10 kHz: from FitBefore before the
    /// first of the two samples to FitSamples - FitBefore - 1 after it.
    static constexpr int FitSamples = 6;
    static constexpr int FitBefore = 2;
    /// Periods (in samples) below which the sine is fitted: above 10 kHz.
    static constexpr double MaxFittedPeriod = 4.41;

    /// Room to time crossings in histories of up to \a maxSamples samples.
    explicit SineCrossingModel(int maxSamples);

    /// Sets the period of the sine in samples (above 2; shorter periods are
    /// taken as just above 2).
    void setPeriod(double periodSamples);

    /// The time at which the signal crosses \a level between samples \a i
    /// and i + 1, which lie on either side of it. When fitting, reads the
    /// FitSamples samples around them if they lie within [0, \a count),
    /// otherwise only the two.
    double crossing(const float* samples, int count, int i, double level) const;

    /// crossing() for every crossing of \a runs at once (at most maxSamples
    /// samples).
    void crossings(const float* samples, int count, double level, std::initializer_list<Run> runs);

private:
    // The crossing's place between the two samples (0 to 1) for the place
    // \a linear a straight line through the sine's values there gives.
    double fraction(double linear) const;
    // The fitted sine at samples i and i + 1 for every i whose fit lies
    // within [0, count), into m_fittedFirst[i] and m_fittedSecond[i].
    void fitEverywhere(const float* samples, int count, double level);

    static constexpr int Steps = 64;
    double m_table[Steps + 1] = {};
    // The least-squares fit y(t) = a sin(omega t) + b cos(omega t), t = 0 at
    // sample i, as weights that give its values at samples i and i + 1
    // (b and a sin(omega) + b cos(omega)) from the FitSamples samples around
    // them; in floats too, for the pass over every sample.
    double m_firstWeights[FitSamples] = {};
    double m_secondWeights[FitSamples] = {};
    float m_firstWeightsF[FitSamples] = {};
    float m_secondWeightsF[FitSamples] = {};
    std::vector<float> m_fittedFirst;
    std::vector<float> m_fittedSecond;
    bool m_fitted = false;
};
