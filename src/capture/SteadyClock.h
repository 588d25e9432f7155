// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock the capture's watchdogs and time limits read.

#include <chrono>
#include <cstdint>

/// Nanoseconds of the steady clock, from any origin. Any thread, the audio
/// thread included: it neither allocates nor locks.
inline std::int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
