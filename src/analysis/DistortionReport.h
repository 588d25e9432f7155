// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The distortion figures as text: the Distortion window's copy and CSV, and
// the table and JSON of --measure.

#include "analysis/DistortionFigures.h"
#include "analysis/DistortionValues.h"
#include "analysis/NoiseWeighting.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

/// One column of the Distortion window: a channel's name and its values.
struct DistortionColumn
{
    std::string_view name; ///< "CH1" or "CH2"
    std::array<DistortionValue, DistortionRows> values;
};

/// The window's figures as text to paste: a header line with the columns'
/// names, a line "Weighting" with \a weighting ("none" or "A"), then one
/// line per DistortionRow: its caption and each column's text as the
/// window shows it ("1000.00Hz", "—"), separated by tabs. Lines end in "\n".
std::string distortionCopyText(std::span<const DistortionColumn> columns, NoiseWeighting weighting);

/// The same as a CSV table: the header "quantity,unit,CH1,CH2" (the
/// columns given), a line "weighting,,none,none", then one line per
/// DistortionRow: its key, its unit and each column's number with "." as
/// decimal point, empty where it is not available. Lines end in "\n".
std::string distortionCsv(std::span<const DistortionColumn> columns, NoiseWeighting weighting);

/// One channel of a measured sound file.
struct MeasuredChannel
{
    std::string_view name; ///< "CH1" or "CH2"
    DistortionFigures figures;
};

/// The figures of --measure as a table for a reader: a first line naming
/// \a file (its bytes as given) and \a what was measured ("32768 frames
/// from 0.00 s"), then one line per figure (frequency, RMS and peak in
/// dBFS, THD and THD+N in per cent and dB, SINAD, SNR, ENOB, harmonics 2 to
/// 5 in dBc) with a column per channel, "—" where there is no value.
std::string measureTable(std::string_view file, std::string_view what, std::span<const MeasuredChannel> channels);

/// The same figures as one JSON object and a line end:
/// {"file": ..., "channels": [{"channel": "CH1", "frequency_Hz": ...,
/// "rms_dBFS", "peak_dBFS", "thd_percent", "thd_dB", "thd_n_percent",
/// "thd_n_dB", "sinad_dB", "snr_dB", "enob_bits", "harmonics_dBc": [H2,
/// H3, H4, H5]}, ...]}, null where the table reads "—". The file's name is
/// escaped (AppendJsonString), so the text is valid JSON whatever it holds.
std::string measureJson(std::string_view file, std::span<const MeasuredChannel> channels);

/// A record's RMS in dBFS (0 dBFS: the RMS of a full-scale sine) and its
/// peak in dBFS (0 dBFS: 32768), or not available for silence.
DistortionValue rmsDbfs(const DistortionFigures& figures);
DistortionValue peakDbfs(const DistortionFigures& figures);
