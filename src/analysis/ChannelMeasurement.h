// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measured values of one signal over the history.

/// Why a frequency was or was not measured.
enum class FrequencyStatus {
    Measured,      ///< frequency and period hold a value
    NoSamples,     ///< nothing has been fed yet
    Flat,          ///< peak to peak under 1 mV
    TooFewPeriods, ///< fewer than two whole periods between crossings
    Irregular,     ///< the periods spread by more than 5 %
    OutOfRange,    ///< a steady frequency, but outside 20 Hz to 20 kHz
};

/// Frequency, period and levels of one signal, the levels in millivolts
/// (calibrated, with the program's sign: a raw sample r reads
/// -r * CalFactor / 124 mV). Only valid when \c available is true; the
/// frequency and period only when \c frequencyStatus is Measured.
struct ChannelMeasurement
{
    bool available = false;         ///< the history held samples
    FrequencyStatus frequencyStatus = FrequencyStatus::NoSamples;
    double frequencyHz = 0.0;       ///< mean over all whole periods
    double periodMs = 0.0;          ///< 1000 / frequencyHz
    int wholePeriods = 0;           ///< periods between the outermost crossings of one direction
    double periodSpread = 0.0;      ///< (longest - shortest) / mean of the periods in groups (see SignalMeter), from two periods on
    double rmsAcMv = 0.0;           ///< RMS with the mean taken away
    double rmsTotalMv = 0.0;        ///< RMS of the signal as it is
    double meanMv = 0.0;            ///< the DC part
    double peakToPeakMv = 0.0;      ///< highest minus lowest, over the whole history
};
