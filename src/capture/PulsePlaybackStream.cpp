// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulsePlaybackStream.h"

#include "capture/PulseCall.h"

#include <algorithm>
#include <cstring>

namespace {

// Feeds a corked playback stream from the audio thread. connect() sizes the server's queue and
// derives from it how often to look for requests; once the stream runs, serve() fills whatever the
// server will take, with the feed's sound or with zeros. Rendering, underrun counts and wake-ups
// reach the feed only between the gate's enter() and leave(), and leave() is called even when
// enter() gave nullptr. One frame is two 16-bit samples, so 4 bytes.
constexpr std::size_t FrameBytes = 4;

// Audio thread: a steady clock's count, as the gate keeps it.
std::int64_t nanosecondsOf(std::chrono::steady_clock::time_point t) noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

PulsePlaybackStream::PulsePlaybackStream(PulseServerLoop& loop, pa_stream* stream, PulseCall* opening,
                                         std::shared_ptr<Gate> gate, Clock::duration period)
    : PulseStream(loop, stream, opening), m_gate(std::move(gate)), m_period(period)
{
    pa_stream_set_underflow_callback(stream, &PulsePlaybackStream::onUnderflow, this);
}

PulsePlaybackStream* PulsePlaybackStream::connect(PulseServerLoop& loop, pa_context* context, const std::string& sink,
                                                  std::chrono::milliseconds latency, std::shared_ptr<Gate> gate,
                                                  PulseCall* opening, int& error)
{
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, 44100, 2};
    pa_stream* stream = pa_stream_new(context, "Signal generator", &sampleFormat, nullptr);
    if (!stream) {
        error = pa_context_errno(context);
        return nullptr;
    }
    // Microseconds, with a floor of 20 ms: 200 ms gives 200000, 5 ms gives 20000. The maximum is
    // taken while signed, so a negative latency cannot wrap to a huge queue.
    const auto queued = static_cast<std::uint64_t>(std::max<std::int64_t>(latency.count(), 20)) * 1000;
    auto* made = new PulsePlaybackStream(loop, stream, opening, std::move(gate),
                                         std::chrono::microseconds(static_cast<std::int64_t>(queued / 10)));
    pa_buffer_attr attributes{};
    // At 176400 bytes a second, 200 ms are 35280 bytes.
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(queued, &sampleFormat));
    // Asked for a fifth of the queue at a time: a request every 40 ms at
    // 200 ms of latency, and a request late by most of the queue's length
    // still in time.
    attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(queued / 5, &sampleFormat));
    // -1 leaves both to the server; its default prebuf holds playback back until about tlength is
    // queued.
    attributes.maxlength = attributes.prebuf = static_cast<std::uint32_t>(-1);
    // Corked until started. ADJUST_LATENCY: the sink runs at the latency
    // asked for, so what is played follows a change within it.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream, sink.empty() ? nullptr : sink.c_str(), &attributes, flags, nullptr,
                                   nullptr)
        < 0) {
        error = PulseErrorOr(pa_context_errno(context), PA_ERR_UNKNOWN);
        made->openingEnded();
        delete made;
        return nullptr;
    }
    return made;
}

void PulsePlaybackStream::began(Clock::time_point)
{
    // What was queued before a stop would play first: it goes.
    if (m_startedBefore) {
        // Dropping the reference does not cancel the flush; nobody waits for its result.
        if (pa_operation* operation = pa_stream_flush(handle(), nullptr, nullptr))
            pa_operation_unref(operation);
    }
    m_startedBefore = true;
}

PulseStream::Clock::duration PulsePlaybackStream::serve(Clock::time_point now)
{
    // No deadline: serveStreams() takes the smallest wait of all streams.
    if (!running())
        return Clock::duration::max();
    bool wrote = false;
    for (;;) {
        const std::size_t writable = pa_stream_writable_size(handle());
        if (writable < FrameBytes || writable == static_cast<std::size_t>(-1))
            break;
        void* data = nullptr;
        std::size_t bytes = writable;
        // libpulse may hand out a smaller block than asked for, hence the loop.
        if (pa_stream_begin_write(handle(), &data, &bytes) < 0 || !data)
            break;
        // Whole frames only: 4099 bytes become 4096, and the rest is offered again later.
        bytes -= bytes % FrameBytes;
        if (bytes == 0) {
            // A begun write must be written or cancelled.
            pa_stream_cancel_write(handle());
            break;
        }
        const std::size_t frames = bytes / FrameBytes;
        if (PlaybackFeed* feed = m_gate->enter())
            feed->render(static_cast<std::int16_t*>(data), frames);
        else
            std::memset(data, 0, bytes);
        m_gate->leave();
        if (pa_stream_write(handle(), data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        wrote = true;
    }
    if (wrote)
        m_gate->noteActivity(nanosecondsOf(now));
    return m_period;
}

void PulsePlaybackStream::report(StreamFailure failure, int error)
{
    // The failure is stored before the wake-up, so the woken thread can find it.
    m_gate->reportFailure(failure, error);
    if (PlaybackFeed* feed = m_gate->enter())
        feed->wakeGuiThread();
    m_gate->leave();
}

void PulsePlaybackStream::onUnderflow(pa_stream*, void* self)
{
    Gate& gate = *static_cast<PulsePlaybackStream*>(self)->m_gate;
    if (PlaybackFeed* feed = gate.enter())
        feed->noteUnderrun();
    gate.leave();
}
