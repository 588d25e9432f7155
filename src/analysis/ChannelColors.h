// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colours the analysis windows draw CH1 and CH2 in.

#include "common/Rgb.h"

/// CH1 and CH2 in the analysis windows' plots and their legends: orange and
/// sky blue of the Okabe-Ito palette, told apart at a glance by any eye,
/// colour-blind ones included, and both clear on a dark background. The
/// scope's screen keeps its own colours.
inline constexpr Rgb Ch1AnalysisColor = rgb(230, 159, 0);
inline constexpr Rgb Ch2AnalysisColor = rgb(86, 180, 233);
