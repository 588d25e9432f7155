// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What hears the scope's input as it is recorded, besides the screen.

#include <cstdint>
#include <span>
#include <string>

/// Receives, on the window thread, every buffer the scope's input records
/// and every failure of that input.
class LiveInputListener
{
public:
    virtual ~LiveInputListener() = default;
    /// One buffer as recorded, interleaved stereo (CH1 first); \a lostInput
    /// is the input's count of losses (overruns) since it was opened.
    virtual void liveBuffer(std::span<const std::int16_t> interleavedStereo, std::uint64_t lostInput) = 0;
    /// The input failed, or was replaced by another: the buffers after this
    /// do not follow the ones before. \a why in a sentence.
    virtual void inputInterrupted(const std::string& why) = 0;
};
