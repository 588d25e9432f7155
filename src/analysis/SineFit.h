// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The least-squares fit of a sine of unknown frequency to a record.

/// A sine y(t) = cosine * cos(omega t) + sine * sin(omega t) + offset, its
/// time t in samples from the middle of the record: t = n - (count - 1) / 2
/// for sample n. \c converged is false when the frequency did not settle.
struct FittedSine
{
    bool converged = false;
    double omega = 0.0;   ///< radians per sample
    double cosine = 0.0;
    double sine = 0.0;
    double offset = 0.0;
    int iterations = 0;

    /// The mean square of the sine's AC part: (cosine^2 + sine^2) / 2.
    double power() const { return 0.5 * (cosine * cosine + sine * sine); }
};

/// The four-parameter least-squares sine fit of IEEE 1057 (frequency,
/// amplitude, phase and offset) to \a count samples, from a first guess of
/// the frequency \a omega within about half a bin (pi / count radians per
/// sample) of the truth: Gauss-Newton steps on the frequency, each solving
/// for all four parameters at once, until a step moves the phase at the
/// record's ends by less than SineFitPhaseTolerance. A step that would leave
/// the band between 0 and pi, or MaxSineFitIterations steps without
/// settling, end the fit unconverged. Allocates nothing.
FittedSine fitSine(const float* samples, int count, double omega);

/// The most Gauss-Newton steps the fit takes.
inline constexpr int MaxSineFitIterations = 8;

/// The frequency has settled when its last step moved the phase at the
/// ends of the record by less than this (radians).
inline constexpr double SineFitPhaseTolerance = 1e-5;
