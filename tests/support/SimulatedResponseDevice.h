// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound path in software for the frequency-response tests: what the
// output plays comes back on the input, filtered, delayed and quantised.

#include "support/DigitalFilter.h"
#include "response/ResponseDevice.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

/// The Left output goes through a device under test to CH1, the Right
/// output straight to CH2; both through the card's own filter, delayed by
/// whole frames, with Gaussian noise, rounded to 16 bits and clipped. The
/// caller drives it: each pump() plays one buffer's frames and hands the
/// input buffer recorded meanwhile to the listener, on the caller's thread.
class SimulatedResponseDevice final : public ResponseDevice
{
public:
    struct Path {
        DigitalFilter deviceUnderTest = DigitalFilter::identity(); ///< Left output to CH1
        DigitalFilter card = DigitalFilter::identity();            ///< the card, both channels
        std::size_t delayFrames = 0;    ///< output to input, both channels
        std::size_t ch1ExtraFrames = 0; ///< the device under test's own latency
        double noiseRms = 0.0;          ///< on both inputs, in raw units
        /// What the sound server drops of a stream it starts: the first
        /// frames played come out as silence.
        std::size_t framesLostAtStart = 0;
        bool ch1Connected = true;
        bool ch2Connected = true;
    };

    explicit SimulatedResponseDevice(Path path, unsigned seed = 1);

    std::string start(SoundSource& source, ResponseDeviceListener& listener) override;
    void stop() override;

    /// Plays \a frames frames and delivers the input recorded meanwhile.
    /// False when not started.
    bool pump(std::size_t frames = 4410);
    /// Reports \a why to the listener as a failure of the sound server.
    void fail(const std::string& why);
    /// Makes the next start() refuse with \a why (empty: accept again).
    void refuseStarts(std::string why) { m_refusal = std::move(why); }
    /// While set, the output renders nothing (a stuck output stream); the
    /// input goes on.
    void stallOutput(bool stalled) { m_outputStalled = stalled; }

    bool running() const { return m_source != nullptr; }
    int starts() const { return m_starts; }
    int stops() const { return m_stops; }
    /// Frames the input delivered since the last start().
    std::size_t framesDelivered() const { return m_delivered; }

private:
    Path m_path;
    DigitalFilter m_ch2Card = DigitalFilter::identity(); // the same filter, with CH2's own state
    std::mt19937 m_random;
    SoundSource* m_source = nullptr;
    ResponseDeviceListener* m_listener = nullptr;
    std::string m_refusal;
    bool m_outputStalled = false;
    int m_starts = 0;
    int m_stops = 0;
    std::size_t m_delivered = 0;
    std::size_t m_playedSinceStart = 0;
    std::deque<double> m_ch1; // on their way to the input
    std::deque<double> m_ch2;
    std::vector<std::int16_t> m_played;
    std::vector<std::int16_t> m_recorded;
};
