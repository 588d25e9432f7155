// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseRecordStream.h"

#include "capture/PulseCall.h"
#include "capture/WaveInBackend.h"

#include <algorithm>

namespace {

using std::chrono::milliseconds;

// The server sends what it recorded in blocks of this length. Small blocks
// let the last frames of a buffer arrive soon after they were recorded; with
// PA_STREAM_ADJUST_LATENCY the source itself runs at this latency too.
constexpr std::uint64_t FragmentUs = 10'000;
// The most the server and libpulse keep for us before they drop input (and
// say so through the overflow callback): far more than one wait of the thread.
constexpr std::uint64_t MaxQueuedUs = 1'000'000;
// How soon to look again when a buffer was due but its last frames had not
// arrived yet.
constexpr milliseconds Retry{4};
// How often to look once input has stayed away for a while (a stopped
// server), or while no buffer is queued (what arrives then is dropped and
// counted).
constexpr milliseconds SlowRetry{50};
constexpr milliseconds SlowAfter{250};
constexpr milliseconds NoBufferRetry{10};
// Input that stays away this long while recording counts as a failure, as
// for the other backends.
constexpr milliseconds SilenceLimit{2000};

} // namespace

PulseRecordStream::PulseRecordStream(PulseServerLoop& loop, pa_stream* stream, PulseCall* opening,
                                     std::shared_ptr<Gate> gate, std::size_t bytesPerSecond)
    : PulseStream(loop, stream, opening), m_gate(std::move(gate)), m_bytesPerSecond(bytesPerSecond)
{
    pa_stream_set_overflow_callback(stream, &PulseRecordStream::onOverflow, this);
}

PulseRecordStream* PulseRecordStream::connect(PulseServerLoop& loop, pa_context* context, const WAVEFORMATEX& format,
                                              const std::string& source, std::shared_ptr<Gate> gate,
                                              PulseCall* opening, int& error)
{
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, format.nSamplesPerSec,
                                      static_cast<std::uint8_t>(format.nChannels)};
    if (!pa_sample_spec_valid(&sampleFormat)) {
        error = PA_ERR_NOTSUPPORTED;
        return nullptr;
    }
    pa_stream* stream = pa_stream_new(context, "Oscilloscope input", &sampleFormat, nullptr);
    if (!stream) {
        error = pa_context_errno(context);
        return nullptr;
    }
    auto* made = new PulseRecordStream(loop, stream, opening, std::move(gate), pa_bytes_per_second(&sampleFormat));
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(pa_usec_to_bytes(MaxQueuedUs, &sampleFormat));
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FragmentUs, &sampleFormat));
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
    // Corked until started. ADJUST_LATENCY: the source runs at the
    // fragment's latency instead of its own (up to 2 s for some), so the
    // blocks come as small and as soon as asked. No AUTO_TIMING_UPDATE:
    // nothing here reads the stream's timing, and its queries would need
    // the connection served between drains.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream, source.empty() ? nullptr : source.c_str(), &attributes, flags) < 0) {
        error = PulseErrorOr(pa_context_errno(context), PA_ERR_UNKNOWN);
        made->openingEnded();
        delete made;
        return nullptr;
    }
    return made;
}

void PulseRecordStream::began(Clock::time_point now)
{
    // What came before the stop is old: only input from now on counts.
    take(nullptr);
    m_silenceReported = false;
    m_lastInput = now;
    m_dueAt = now;
}

std::size_t PulseRecordStream::take(WaveInStream* recorder)
{
    // Blocks are taken after the whole drain was dispatched, not one at a
    // time as they come: each look at a block of a server without memfd maps
    // and unmaps its shared memory. The last block is kept (copied, not yet
    // dropped) until the next take: its hold keeps that memory mapped for the
    // blocks after it, which matters when buffers are taken every 20 ms.
    std::size_t taken = 0;
    bool completed = false;
    if (m_keptBytes > 0) {
        // Nothing after it yet: it stays.
        if (recorder && pa_stream_readable_size(handle()) == m_keptBytes)
            return 0;
        pa_stream_drop(handle());
        m_keptBytes = 0;
    }
    for (;;) {
        const std::size_t readable = pa_stream_readable_size(handle());
        if (readable == 0 || readable == static_cast<std::size_t>(-1))
            break;
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(handle(), &data, &bytes) < 0 || bytes == 0)
            break;
        // No data with a length is a hole in the stream: nothing to copy.
        if (data && recorder && recorder->record(static_cast<const char*>(data), bytes) > 0)
            completed = true;
        taken += bytes;
        if (data && recorder && bytes == readable) {
            m_keptBytes = bytes;
            break;
        }
        pa_stream_drop(handle());
    }
    if (completed)
        recorder->wakeGuiThread();
    return taken;
}

PulseStream::Clock::duration PulseRecordStream::serve(Clock::time_point now)
{
    if (!running()) {
        take(nullptr);
        return Clock::duration::max();
    }
    if (now < m_dueAt)
        return m_dueAt - now;
    WaveInStream* recorder = m_gate->enter();
    const std::size_t taken = take(recorder);
    const std::size_t room = recorder ? recorder->frontRoom() : 0;
    m_gate->leave();

    Clock::duration next = NoBufferRetry;
    if (room > 0)
        next = std::max<Clock::duration>(
            Retry, std::chrono::nanoseconds(room * 1'000'000'000ull / std::max<std::size_t>(1, m_bytesPerSecond)));
    if (taken > 0) {
        m_lastInput = now;
    } else if (now - m_lastInput > SlowAfter) {
        next = std::max<Clock::duration>(next, SlowRetry);
        if (!m_silenceReported && now - m_lastInput > SilenceLimit) {
            m_silenceReported = true;
            report(StreamFailure::Silent, PA_OK);
        }
    }
    m_dueAt = now + next;
    return next;
}

void PulseRecordStream::report(StreamFailure failure, int error)
{
    m_gate->reportFailure(failure, error);
    if (WaveInStream* recorder = m_gate->enter())
        recorder->wakeGuiThread();
    m_gate->leave();
}

void PulseRecordStream::onOverflow(pa_stream*, void* self)
{
    Gate& gate = *static_cast<PulseRecordStream*>(self)->m_gate;
    if (WaveInStream* recorder = gate.enter())
        recorder->noteDeviceOverflow();
    gate.leave();
}
