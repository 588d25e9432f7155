// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator's frequency on a logarithmic slider.

/// Steps of the Generator window's frequency slider, from 1 Hz (0) to 20 kHz.
inline constexpr int FrequencySliderSteps = 1000;

/// The slider's position for \a frequencyHz: the positions spread evenly over
/// the logarithm of the frequency, from MinFrequencyHz at 0 to MaxFrequencyHz
/// at FrequencySliderSteps; out-of-range frequencies go to the ends.
int SliderPositionOf(double frequencyHz);

/// The frequency at slider position \a position, rounded to the generator's
/// 0.01 Hz.
double FrequencyAtSliderPosition(int position);
