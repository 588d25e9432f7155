// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one frequency-response measurement plays and how it reads the
// answer, with the limits each value must keep.

#include <string>

/// Frames per second of the sweep and of the recording.
inline constexpr int ResponseFrameRate = 44100;

/// Where the sweep is played: on the Left output only, or on both.
enum class SweepOutputs { Left, Both };

/// What the response is taken relative to: the signal sent (CH1 alone, the
/// delay of the sound path found and removed), or CH2 (the Right output
/// wired straight back to CH2, so that the card's own delay and response
/// cancel: CH1 over CH2).
enum class ResponseReference { Sent, Ch2 };

/// The settings of one measurement: an exponential sine sweep from
/// startHz to endHz lasting seconds, at levelDbfs (the sweep's peak
/// relative to a full-scale sine).
struct ResponseSettings {
    static constexpr double LowestHz = 10.0;
    static constexpr double HighestHz = 20000.0;
    static constexpr double ShortestSeconds = 1.0;
    static constexpr double LongestSeconds = 10.0;
    static constexpr double LowestLevelDbfs = -60.0;
    static constexpr double HighestLevelDbfs = 0.0;

    double startHz = 20.0;
    double endHz = 20000.0;
    double seconds = 2.0;
    double levelDbfs = -10.0;
    SweepOutputs outputs = SweepOutputs::Left;
    ResponseReference reference = ResponseReference::Sent;

    /// Whether the Right output plays the sweep too: asked for, or needed
    /// as CH2's reference.
    bool rightPlaysSweep() const { return outputs == SweepOutputs::Both || reference == ResponseReference::Ch2; }

    bool operator==(const ResponseSettings&) const = default;
};

/// The values of ResponseSettings a user types.
enum class ResponseField { None, Start, End, Seconds, Level };

/// Why \a settings cannot be measured, naming the value and what is
/// allowed; empty when they can. Values that are not numbers (NaN) are out
/// of range. \a field, when given, tells which value is wrong (None when
/// all are right).
std::string ResponseSettingsProblem(const ResponseSettings& settings, ResponseField* field = nullptr);
