// SPDX-License-Identifier: GPL-3.0-or-later
#include "response/ResponseMeasurement.h"

#include "response/ExponentialSweep.h"

#include <algorithm>
#include <cmath>

namespace {

std::size_t framesOf(double seconds)
{
    return static_cast<std::size_t>(std::lround(seconds * ResponseFrameRate));
}

} // namespace

// An empty player, so that player() has something to refer to before the first start().
ResponseMeasurement::ResponseMeasurement() : m_player(std::make_unique<SweepPlayer>(std::vector<std::int16_t>()))
{
}

ResponseMeasurement::~ResponseMeasurement() = default;

std::string ResponseMeasurement::start(const ResponseSettings& settings, double now)
{
    // Checked before anything changes, so refused settings leave the previous outcome and player
    // in place.
    if (std::string problem = ResponseSettingsProblem(settings); !problem.empty())
        return problem;
    m_settings = settings;
    const ExponentialSweep sweep(settings);
    const std::size_t leadIn = framesOf(LeadInSeconds);
    m_playedFrames = leadIn + sweep.frames();
    // Room for the longest delay allowed plus the decay: 1.75 s beyond what is played.
    const std::size_t capacity = m_playedFrames + framesOf(AllowedDelaySeconds + DecaySeconds);
    // The analyzer's plans take a while to make: kept while the sweep stays the same.
    if (!m_analyzer || !(m_analyzerSettings == settings)) {
        // It divides by what was played, lead-in included, so that the delay
        // it finds is the sound path's alone.
        std::vector<std::int16_t> sent(leadIn, 0);
        sent.insert(sent.end(), sweep.samples().begin(), sweep.samples().end());
        // The old analyzer is freed first, so that two never take up memory together.
        m_analyzer.reset();
        m_analyzer = std::make_unique<SweepAnalyzer>(settings, sent, capacity);
        m_analyzerSettings = settings;
    }
    // Two samples a frame here, while the analyzer got one; both must begin with the same lead-in,
    // or the delay found would be off by the difference.
    std::vector<std::int16_t> played(2 * leadIn, 0);
    const std::vector<std::int16_t> stereo = sweep.stereo(settings.rightPlaysSweep());
    played.insert(played.end(), stereo.begin(), stereo.end());
    m_player = std::make_unique<SweepPlayer>(std::move(played));
    // Sized once to the full capacity: feed() takes its limit from this size and copies into it
    // without growing it.
    m_recording.assign(2 * capacity, 0);
    m_recorded = 0;
    // Counted from the start, so that an input that never delivers a buffer times out too.
    m_lastInput = now;
    m_outcome = ResponseAnalysis();
    m_measuring = true;
    return {};
}

void ResponseMeasurement::feed(const std::int16_t* interleavedStereo, std::size_t frames, double now)
{
    if (!m_measuring)
        return;
    m_lastInput = now;
    const std::size_t capacity = m_recording.size() / 2;
    // Frames beyond the capacity are dropped, which keeps m_recorded at or below it.
    const std::size_t kept = std::min(frames, capacity - m_recorded);
    std::copy_n(interleavedStereo, 2 * kept, m_recording.begin() + static_cast<long>(2 * m_recorded));
    m_recorded += kept;

    // The return is not searched for while the output still has sweep to hand out.
    if (!m_player->finished()) {
        if (m_recorded == capacity)
            end("The measurement stopped: the sound output did not play the whole sweep.");
        return;
    }
    // A full recording is analysed whether or not the sweep was found, and spares the search.
    if (m_recorded == capacity || sweepCameBack()) {
        m_outcome = m_analyzer->analyse(m_recording.data(), m_recorded);
        m_measuring = false;
    }
}

bool ResponseMeasurement::sweepCameBack()
{
    // Less than was played cannot hold the whole sweep, so the search is spared.
    if (m_recorded < m_playedFrames)
        return false;
    // With CH2 as reference both channels must hold their sweep, so the later arrival counts.
    std::size_t delay = m_analyzer->roughDelay(m_recording.data(), m_recorded, 0);
    if (m_settings.reference == ResponseReference::Ch2)
        delay = std::max(delay, m_analyzer->roughDelay(m_recording.data(), m_recorded, 1));
    // The played length includes the lead-in, as the delay is that of lead-in and sweep together.
    return m_recorded >= delay + m_playedFrames + framesOf(DecaySeconds);
}

void ResponseMeasurement::fail(const std::string& why)
{
    // Only a running measurement can fail: a late report from the device leaves an outcome already
    // reached untouched.
    if (m_measuring)
        end("The measurement stopped: " + why);
}

void ResponseMeasurement::checkTime(double now)
{
    if (m_measuring && now - m_lastInput >= InputTimeoutSeconds)
        end("The measurement stopped: no input came for " + std::to_string(static_cast<int>(InputTimeoutSeconds))
            + " s (the sound server may be stuck or gone).");
}

void ResponseMeasurement::stop()
{
    if (m_measuring)
        end("The measurement was stopped before its end.");
}

double ResponseMeasurement::progress() const
{
    // The recording is empty only before the first successful start(); after an end it keeps its
    // size, and progress reads 1.
    if (m_recording.empty())
        return 0.0;
    if (!m_measuring)
        return 1.0;
    // The recording usually ends when the sweep and its decay are in.
    const double expected = static_cast<double>(m_playedFrames + framesOf(DecaySeconds + 0.3));
    return std::min(1.0, static_cast<double>(m_recorded) / expected);
}

void ResponseMeasurement::end(std::string why)
{
    // Starts from a blank analysis, so that the outcome holds the message and no earlier response.
    m_outcome = ResponseAnalysis();
    m_outcome.problem = std::move(why);
    m_measuring = false;
}
