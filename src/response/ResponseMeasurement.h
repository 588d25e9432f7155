// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One frequency-response measurement as a state machine over the input's
// buffers.

#include "response/ResponseSettings.h"
#include "response/SweepAnalyzer.h"
#include "response/SweepPlayer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Runs one measurement at a time: start() renders the sweep, after
/// LeadInSeconds of silence, into a player for the output; the input's
/// buffers, handed in as they arrive (on the window thread, interleaved
/// stereo of any length), are kept from the start on. Once the player has
/// handed out the sweep's last frame, the recording is searched for the
/// sweep's return after every buffer, and
/// the measurement ends as soon as it holds the whole sweep from there on
/// plus DecaySeconds for the response to die away, or AllowedDelaySeconds
/// after the sweep at the latest. It has no clock: the caller passes the
/// time with every call that may end it. It ends with a message when no
/// buffer came for InputTimeoutSeconds, when the device reports a failure,
/// or when the recording is full and the output has still not played the
/// whole sweep; ended in any way, it is ready for the next start().
class ResponseMeasurement
{
public:
    /// How long the sound path may take to bring the sweep back.
    static constexpr double AllowedDelaySeconds = 1.5;
    /// What is kept after the sweep came back, for its response to end.
    static constexpr double DecaySeconds = 0.25;
    /// How long the input may stay without a buffer.
    static constexpr double InputTimeoutSeconds = 2.0;
    /// The silence the output plays before the sweep. A sound server may
    /// lose the first frames of a stream it starts (a PulseAudio null sink
    /// with filter sinks on it lost the first 120 to 420), which cut the
    /// sweep's fade-in and read the lowest frequencies wrong; what it loses
    /// now is silence.
    static constexpr double LeadInSeconds = 0.25;

    ResponseMeasurement();
    ~ResponseMeasurement();

    /// Starts a measurement of \a settings at time \a now (seconds, any
    /// origin). Returns why it cannot (the settings' problem), or an empty
    /// string and player() is then the sweep to play. The output must have
    /// stopped playing the previous player.
    std::string start(const ResponseSettings& settings, double now);

    /// The sweep of the last start(), for the output to play.
    SweepPlayer& player() { return *m_player; }

    /// Keeps \a frames interleaved stereo frames of the input, received at
    /// \a now; may end the measurement. Ignored when none runs.
    void feed(const std::int16_t* interleavedStereo, std::size_t frames, double now);

    /// Ends the measurement with \a why, from the device (the sound server
    /// was lost or is stuck).
    void fail(const std::string& why);

    /// Ends the measurement when the input gave nothing for too long before \a now.
    void checkTime(double now);

    /// Ends the measurement at the user's wish.
    void stop();

    bool measuring() const { return m_measuring; }
    /// The settings of the last start().
    const ResponseSettings& settings() const { return m_settings; }
    /// How far the recording is, from 0 to 1.
    double progress() const;
    /// After the end: the response, or the message that takes its place.
    const ResponseAnalysis& outcome() const { return m_outcome; }

private:
    void end(std::string why);
    bool sweepCameBack();

    ResponseSettings m_settings;
    std::unique_ptr<SweepPlayer> m_player;
    std::unique_ptr<SweepAnalyzer> m_analyzer;
    ResponseSettings m_analyzerSettings;
    std::vector<std::int16_t> m_recording; // interleaved stereo, the whole capacity
    std::size_t m_recorded = 0;
    std::size_t m_playedFrames = 0; // the lead-in and the sweep
    bool m_measuring = false;
    double m_lastInput = 0.0;
    ResponseAnalysis m_outcome;
};
