// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseAudioThread.h"

#include "capture/WaveInBackend.h"

#include <pulse/pulseaudio.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The server sends what it recorded in blocks of this length. Small blocks
// let the last frames of a buffer arrive soon after they were recorded; with
// PA_STREAM_ADJUST_LATENCY the source itself runs at this latency too. The
// thread does not wake for each block: it takes them all at once when a
// buffer is due (see Loop::serviceChannels).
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

void readEventFd(int fd)
{
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

void writeEventFd(int fd)
{
    if (fd < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
}

int errorOr(int error, int fallback)
{
    return error != PA_OK ? error : fallback;
}

} // namespace

void PulseAudioGate::wake() const
{
    writeEventFd(wakeFd);
}

void PulseAudioGate::detach()
{
    stream.store(nullptr, std::memory_order_seq_cst);
    while (inside.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

/// One call from the window's thread. Owned by both sides (refs); the side
/// that lets go last frees it.
struct PulseAudioThread::Command {
    enum class Kind { Connect, List, Open, Start, Stop, Close };
    enum State : int { Pending, Done, Abandoned };

    explicit Command(Kind k) : kind(k) {}
    ~Command()
    {
        if (replyFd >= 0)
            ::close(replyFd);
    }
    void release()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    const Kind kind;
    std::atomic<int> state{Pending};
    std::atomic<int> refs{1};
    int replyFd = -1; // written by the thread when the call is done
    Command* next = nullptr;
    Loop* loop = nullptr; // set by the thread when it takes the call

    // What the call asks.
    UINT deviceId = WAVE_MAPPER;
    std::string name;
    WAVEFORMATEX format{};
    std::shared_ptr<PulseAudioGate> gate;
    Channel* channel = nullptr;

    // The answer; written by the thread before state becomes Done.
    Result result;

    // The thread's own progress on a call that waits for the server.
    int stage = 0;
    pa_operation* operation = nullptr;
    std::string defaultSource;
    bool finished = false;
};

/// A record stream. Everything here belongs to the capture thread.
struct PulseAudioThread::Channel {
    Loop* loop = nullptr;
    pa_stream* stream = nullptr;
    std::shared_ptr<PulseAudioGate> gate;
    Command* opening = nullptr; // the open that waits for the stream to be ready
    std::size_t bytesPerSecond = 0;
    bool recording = false;
    bool failed = false;   // the stream is gone; reported if it was recording
    bool silent = false;   // the silence was reported
    bool doomed = false;   // freed after the current dispatch
    Clock::time_point lastInput;
};

/// The capture thread's state and its loop. All of it runs on the capture
/// thread.
class PulseAudioThread::Loop {
public:
    Loop(PulseAudioThread& owner, int commandFd) : m_owner(owner), m_commandFd(commandFd) {}

    // Capture thread: runs for the life of the process.
    void run()
    {
        pthread_setname_np(pthread_self(), "ostrel-pulse");
        m_mainloop = pa_mainloop_new();
        m_api = pa_mainloop_get_api(m_mainloop);
        // Wakes a blocking poll of the main loop when a call comes.
        m_api->io_new(m_api, m_commandFd, PA_IO_EVENT_INPUT,
                      [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) { readEventFd(fd); },
                      nullptr);
        for (;;) {
            takeCommands();
            dispatchPending();
            reapDoomed();
            const Clock::duration wait = serviceChannels(Clock::now());
            // A call that came while libpulse was served may have had its
            // wake-up read there: take it before sleeping.
            if (m_owner.m_inbox.load(std::memory_order_acquire))
                continue;
            if (!m_pending.empty() || !anyRecording())
                waitForServerOrCall(wait);
            else
                waitForCall(wait);
        }
    }

private:
    // --- Calls ------------------------------------------------------------

    // Capture thread: everything the window's thread queued, oldest first.
    void takeCommands()
    {
        Command* list = m_owner.m_inbox.exchange(nullptr, std::memory_order_acquire);
        Command* ordered = nullptr;
        while (list) {
            Command* next = list->next;
            list->next = ordered;
            ordered = list;
            list = next;
        }
        while (ordered) {
            Command* command = ordered;
            ordered = ordered->next;
            handle(command);
        }
    }

    // Capture thread.
    void handle(Command* command)
    {
        command->loop = this;
        switch (command->kind) {
        case Command::Kind::Connect:
        case Command::Kind::List:
        case Command::Kind::Open:
            if (m_dropContext)
                dropContext();
            if (!m_context) {
                // libpulse may report a failure from inside the connect call.
                const int error = connectContext();
                if (error != PA_OK || m_dropContext) {
                    const int why = error != PA_OK ? error : m_contextError;
                    dropContext();
                    fail(command, why);
                    return;
                }
            }
            m_pending.push_back(command);
            if (m_contextReady)
                advance(command);
            return;
        case Command::Kind::Start:
            start(command);
            return;
        case Command::Kind::Stop:
            if (Channel* channel = command->channel) {
                channel->recording = false;
                cork(channel, true);
            }
            finish(command);
            return;
        case Command::Kind::Close:
            if (command->channel)
                destroy(command->channel);
            finish(command);
            return;
        }
    }

    // Capture thread: answers \a command; a call the window gave up on is
    // undone instead.
    void finish(Command* command)
    {
        if (command->finished)
            return;
        command->finished = true;
        if (command->operation) {
            pa_operation_cancel(command->operation);
            pa_operation_unref(command->operation);
            command->operation = nullptr;
        }
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), command), m_pending.end());
        if (command->kind == Command::Kind::Open && command->channel) {
            // The stream this open made no longer waits for it; it goes
            // unless the open gives it to its caller.
            Channel* made = command->channel;
            made->opening = nullptr;
            if (command->result.channel != made)
                made->doomed = true;
            command->channel = nullptr;
        }
        int expected = Command::Pending;
        if (command->state.compare_exchange_strong(expected, Command::Done, std::memory_order_acq_rel)) {
            writeEventFd(command->replyFd);
        } else {
            // Abandoned: nobody takes what it made, and the server answered.
            if (Channel* opened = command->result.channel) {
                opened->doomed = true;
                command->result.channel = nullptr;
            }
            m_owner.m_abandoned.fetch_sub(1, std::memory_order_acq_rel);
        }
        command->release();
    }

    // Capture thread.
    void fail(Command* command, int error)
    {
        command->result.error = errorOr(error, PA_ERR_UNKNOWN);
        finish(command);
    }

    // Capture thread: the next step of a call that needs the server, once
    // the connection is ready.
    void advance(Command* command)
    {
        switch (command->kind) {
        case Command::Kind::Connect:
            finish(command);
            return;
        case Command::Kind::Open:
            if (command->deviceId == WAVE_MAPPER || !command->name.empty()) {
                openStream(command, command->name);
                return;
            }
            [[fallthrough]];
        case Command::Kind::List:
            command->stage = 1;
            command->operation = pa_context_get_server_info(m_context, &Loop::onServerInfo, command);
            if (!command->operation)
                fail(command, pa_context_errno(m_context));
            return;
        default:
            return;
        }
    }

    // Capture thread.
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* userData)
    {
        auto* command = static_cast<Command*>(userData);
        Loop* loop = command->loop;
        pa_operation_unref(command->operation);
        command->operation = nullptr;
        if (!info) {
            loop->fail(command, pa_context_errno(context));
            return;
        }
        if (info->default_source_name)
            command->defaultSource = info->default_source_name;
        command->stage = 2;
        command->operation = pa_context_get_source_info_list(context, &Loop::onSourceInfo, command);
        if (!command->operation)
            loop->fail(command, pa_context_errno(context));
    }

    // Capture thread.
    static void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* userData)
    {
        auto* command = static_cast<Command*>(userData);
        Loop* loop = command->loop;
        if (eol == 0 && info) {
            command->result.sources.push_back({info->name ? info->name : "",
                                               info->description ? info->description : "",
                                               info->monitor_of_sink != PA_INVALID_INDEX, false});
            return;
        }
        pa_operation_unref(command->operation);
        command->operation = nullptr;
        if (eol < 0) {
            loop->fail(command, pa_context_errno(context));
            return;
        }
        for (PulseAudioSource& source : command->result.sources)
            source.isDefault = source.name == command->defaultSource;
        if (command->kind == Command::Kind::List) {
            loop->finish(command);
            return;
        }
        const std::vector<PulseAudioSource>& sources = command->result.sources;
        if (command->deviceId >= sources.size()) {
            command->result.badDevice = true;
            loop->finish(command);
            return;
        }
        const std::string name = sources[command->deviceId].name;
        command->result.sources.clear();
        loop->openStream(command, name);
    }

    // --- The connection -----------------------------------------------------

    // Capture thread: starts connecting; the error when that failed at once.
    int connectContext()
    {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ostrel");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "io.github.ostrel.Ostrel");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "io.github.ostrel.Ostrel");
        m_context = pa_context_new_with_proplist(m_api, "Ostrel", properties);
        pa_proplist_free(properties);
        if (!m_context)
            return PA_ERR_INTERNAL;
        m_contextReady = false;
        pa_context_set_state_callback(m_context, &Loop::onContextState, this);
        // Never start a server of our own: no server means another backend.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return errorOr(pa_context_errno(m_context), PA_ERR_CONNECTIONREFUSED);
        return PA_OK;
    }

    // Capture thread, outside libpulse's callbacks.
    void dropContext()
    {
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
        m_contextReady = false;
        m_dropContext = false;
    }

    // Capture thread.
    static void onContextState(pa_context* context, void* self)
    {
        auto* loop = static_cast<Loop*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            loop->m_contextReady = true;
            const std::vector<Command*> waiting = loop->m_pending;
            for (Command* command : waiting)
                if (!command->finished && command->stage == 0)
                    loop->advance(command);
            return;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            // Every call that waits for this server fails with it; the
            // streams hear of it through their own state.
            const int error = errorOr(pa_context_errno(context), PA_ERR_CONNECTIONTERMINATED);
            loop->m_contextError = error;
            loop->m_contextReady = false;
            loop->m_dropContext = true;
            const std::vector<Command*> waiting = loop->m_pending;
            for (Command* command : waiting)
                loop->fail(command, error);
            return;
        }
        default:
            return;
        }
    }

    // --- Streams ------------------------------------------------------------

    // Capture thread: makes the stream of an open call and connects it.
    void openStream(Command* command, const std::string& source)
    {
        const WAVEFORMATEX& format = command->format;
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, format.nSamplesPerSec, static_cast<std::uint8_t>(format.nChannels)};
        if (!pa_sample_spec_valid(&sampleFormat)) {
            fail(command, PA_ERR_NOTSUPPORTED);
            return;
        }
        pa_stream* stream = pa_stream_new(m_context, "Oscilloscope input", &sampleFormat, nullptr);
        if (!stream) {
            fail(command, pa_context_errno(m_context));
            return;
        }
        auto* channel = new Channel;
        channel->loop = this;
        channel->stream = stream;
        channel->gate = command->gate;
        channel->opening = command;
        command->channel = channel;
        channel->bytesPerSecond = pa_bytes_per_second(&sampleFormat);
        m_channels.push_back(channel);
        pa_stream_set_state_callback(stream, &Loop::onStreamState, channel);
        pa_stream_set_overflow_callback(stream, &Loop::onOverflow, channel);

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
        command->stage = 3;
        if (pa_stream_connect_record(stream, source.empty() ? nullptr : source.c_str(), &attributes, flags) < 0)
            fail(command, pa_context_errno(m_context));
    }

    // Capture thread.
    static void onStreamState(pa_stream* stream, void* userData)
    {
        auto* channel = static_cast<Channel*>(userData);
        Loop* loop = channel->loop;
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            if (Command* opening = channel->opening) {
                opening->result.channel = channel;
                loop->finish(opening);
            }
            return;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            pa_context* context = pa_stream_get_context(stream);
            const int error = errorOr(pa_context_errno(context), PA_ERR_KILLED);
            channel->failed = true;
            if (Command* opening = channel->opening) {
                loop->fail(opening, error);
                return;
            }
            if (channel->recording) {
                channel->recording = false;
                const bool serverLost = pa_context_get_state(context) != PA_CONTEXT_READY;
                loop->report(*channel, serverLost ? PulseAudioGate::ServerLost : PulseAudioGate::StreamFailed, error);
            }
            return;
        }
        default:
            return;
        }
    }

    // Capture thread: the server dropped input it could not hand us in time.
    static void onOverflow(pa_stream*, void* userData)
    {
        auto* channel = static_cast<Channel*>(userData);
        if (WaveInStream* stream = channel->gate->enter())
            stream->noteDeviceOverflow();
        channel->gate->leave();
    }

    // Capture thread: tells the window's thread, once, why input stopped.
    void report(Channel& channel, PulseAudioGate::Failure failure, int error)
    {
        PulseAudioGate& gate = *channel.gate;
        gate.failureError.store(error, std::memory_order_relaxed);
        gate.failure.store(failure, std::memory_order_release);
        if (gate.enter())
            gate.wake();
        gate.leave();
    }

    // Capture thread.
    void start(Command* command)
    {
        Channel* channel = command->channel;
        if (!channel || channel->failed || pa_stream_get_state(channel->stream) != PA_STREAM_READY) {
            fail(command, channel ? errorOr(pa_context_errno(pa_stream_get_context(channel->stream)), PA_ERR_BADSTATE)
                                  : PA_ERR_BADSTATE);
            return;
        }
        // What came before the stop is old: only input from now on counts.
        take(*channel, nullptr);
        channel->recording = true;
        channel->silent = false;
        channel->lastInput = Clock::now();
        cork(channel, false);
        finish(command);
    }

    // Capture thread: asks the server to pause or go on, without waiting.
    void cork(Channel* channel, bool paused)
    {
        if (channel->failed || pa_stream_get_state(channel->stream) != PA_STREAM_READY)
            return;
        if (pa_operation* operation = pa_stream_cork(channel->stream, paused ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(operation);
    }

    // Capture thread, outside libpulse's callbacks.
    void destroy(Channel* channel)
    {
        m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
        if (Command* opening = channel->opening)
            fail(opening, PA_ERR_KILLED);
        pa_stream_set_state_callback(channel->stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(channel->stream, nullptr, nullptr);
        if (pa_stream_get_state(channel->stream) == PA_STREAM_READY
            || pa_stream_get_state(channel->stream) == PA_STREAM_CREATING)
            pa_stream_disconnect(channel->stream);
        pa_stream_unref(channel->stream);
        delete channel;
    }

    // Capture thread: frees the streams nobody uses any more, and a failed
    // connection. Copies nothing: it runs at every drain.
    void reapDoomed()
    {
        for (std::size_t i = 0; i < m_channels.size();) {
            if (m_channels[i]->doomed)
                destroy(m_channels[i]);
            else
                ++i;
        }
        if (m_dropContext)
            dropContext();
    }

    // Capture thread.
    bool anyRecording() const
    {
        return std::any_of(m_channels.begin(), m_channels.end(), [](const Channel* c) { return c->recording; });
    }

    // --- Recording ----------------------------------------------------------

    // Capture thread: moves everything that has arrived for \a channel into
    // \a stream's buffers (nullptr: drops it). Returns the bytes taken.
    // Blocks are taken after the whole drain was dispatched, not one at a
    // time as they come: each look at a block of a server without memfd maps
    // and unmaps its shared memory.
    static std::size_t take(Channel& channel, WaveInStream* stream)
    {
        std::size_t taken = 0;
        bool completed = false;
        for (;;) {
            const std::size_t readable = pa_stream_readable_size(channel.stream);
            if (readable == 0 || readable == static_cast<std::size_t>(-1))
                break;
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(channel.stream, &data, &bytes) < 0 || bytes == 0)
                break;
            // No data with a length is a hole in the stream: nothing to copy.
            if (data && stream && stream->record(static_cast<const char*>(data), bytes) > 0)
                completed = true;
            pa_stream_drop(channel.stream);
            taken += bytes;
        }
        if (completed)
            channel.gate->wake();
        return taken;
    }

    // Capture thread: records what arrived for every started stream and
    // returns how long to sleep before the next buffer should be complete.
    Clock::duration serviceChannels(Clock::time_point now)
    {
        Clock::duration wait = Clock::duration::max();
        for (Channel* channel : m_channels) {
            if (channel->failed || channel->doomed || channel->opening)
                continue;
            if (!channel->recording) {
                take(*channel, nullptr);
                continue;
            }
            WaveInStream* stream = channel->gate->enter();
            const std::size_t taken = take(*channel, stream);
            const std::size_t room = stream ? stream->frontRoom() : 0;
            channel->gate->leave();

            Clock::duration next = NoBufferRetry;
            if (room > 0)
                next = std::max<Clock::duration>(
                    Retry, std::chrono::nanoseconds(room * 1'000'000'000ull / std::max<std::size_t>(1, channel->bytesPerSecond)));
            if (taken > 0) {
                channel->lastInput = now;
            } else if (now - channel->lastInput > SlowAfter) {
                next = std::max<Clock::duration>(next, SlowRetry);
                if (!channel->silent && now - channel->lastInput > SilenceLimit) {
                    channel->silent = true;
                    report(*channel, PulseAudioGate::Silent, PA_OK);
                }
            }
            wait = std::min(wait, next);
        }
        return wait;
    }

    // --- Waiting --------------------------------------------------------------

    // Capture thread: handles what libpulse has to do, without waiting.
    void dispatchPending()
    {
        for (int i = 0; i < 4096; ++i)
            if (pa_mainloop_iterate(m_mainloop, 0, nullptr) <= 0)
                break;
    }

    // Capture thread: sleeps until the server or a call needs us, or \a wait.
    void waitForServerOrCall(Clock::duration wait)
    {
        int timeoutUs = -1;
        if (wait != Clock::duration::max())
            timeoutUs = static_cast<int>(
                std::clamp<std::int64_t>(std::chrono::ceil<std::chrono::microseconds>(wait).count(), 0, 60'000'000));
        if (pa_mainloop_prepare(m_mainloop, timeoutUs) < 0)
            return;
        if (pa_mainloop_poll(m_mainloop) < 0)
            return;
        pa_mainloop_dispatch(m_mainloop);
    }

    // Capture thread, while recording: sleeps until \a wait has passed or a
    // call comes. The server's messages wait meanwhile; they are taken all
    // at once at the next drain.
    void waitForCall(Clock::duration wait)
    {
        pollfd descriptor{m_commandFd, POLLIN, 0};
        const int timeoutMs =
            static_cast<int>(std::clamp<std::int64_t>(std::chrono::ceil<milliseconds>(wait).count(), 0, 60'000));
        if (::poll(&descriptor, 1, timeoutMs) > 0)
            readEventFd(m_commandFd);
    }

    PulseAudioThread& m_owner;
    const int m_commandFd;
    pa_mainloop* m_mainloop = nullptr;
    pa_mainloop_api* m_api = nullptr;
    pa_context* m_context = nullptr;
    bool m_contextReady = false;
    bool m_dropContext = false;
    int m_contextError = PA_OK; // why the connection failed
    std::vector<Command*> m_pending; // calls that wait for the server
    std::vector<Channel*> m_channels;
};

PulseAudioThread& PulseAudioThread::instance()
{
    // Never destroyed: the thread may outlive main().
    static PulseAudioThread* thread = new PulseAudioThread;
    return *thread;
}

PulseAudioThread::PulseAudioThread()
{
    m_commandFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_commandFd < 0)
        return;
    m_loop = new Loop(*this, m_commandFd);
    std::thread([loop = m_loop] { loop->run(); }).detach();
}

void PulseAudioThread::post(Command* command)
{
    Command* head = m_inbox.load(std::memory_order_relaxed);
    do {
        command->next = head;
    } while (!m_inbox.compare_exchange_weak(head, command, std::memory_order_release, std::memory_order_relaxed));
    writeEventFd(m_commandFd);
}

PulseAudioThread::Outcome PulseAudioThread::call(Command* command, std::chrono::milliseconds limit, bool needsServer)
{
    if (!m_loop || (needsServer && stuck()))
        return Outcome::Refused;
    command->replyFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (command->replyFd < 0)
        return Outcome::Refused;
    command->refs.fetch_add(1, std::memory_order_relaxed); // the thread's
    post(command);
    const Clock::time_point deadline = Clock::now() + limit;
    while (command->state.load(std::memory_order_acquire) != Command::Done) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd descriptor{command->replyFd, POLLIN, 0};
        if (::poll(&descriptor, 1, static_cast<int>(left)) > 0)
            readEventFd(command->replyFd);
    }
    m_abandoned.fetch_add(1, std::memory_order_acq_rel);
    int expected = Command::Pending;
    if (command->state.compare_exchange_strong(expected, Command::Abandoned, std::memory_order_acq_rel))
        return Outcome::TimedOut;
    m_abandoned.fetch_sub(1, std::memory_order_acq_rel);
    return Outcome::Done;
}

namespace {

// Window's thread: a command that is released when the caller is done.
struct Holder {
    PulseAudioThread::Command* command;
    ~Holder() { command->release(); }
};

// Window's thread: the command's result when the thread answered in time,
// an empty one otherwise; either way with how the call ended.
PulseAudioThread::Result answer(Holder& held, PulseAudioThread::Outcome outcome)
{
    PulseAudioThread::Result result =
        outcome == PulseAudioThread::Outcome::Done ? std::move(held.command->result) : PulseAudioThread::Result{};
    result.outcome = outcome;
    return result;
}

} // namespace

PulseAudioThread::Result PulseAudioThread::connect(std::chrono::milliseconds limit)
{
    Holder held{new Command(Command::Kind::Connect)};
    return answer(held, call(held.command, limit, true));
}

PulseAudioThread::Result PulseAudioThread::listSources(std::chrono::milliseconds limit)
{
    Holder held{new Command(Command::Kind::List)};
    return answer(held, call(held.command, limit, true));
}

PulseAudioThread::Result PulseAudioThread::open(UINT deviceId, const std::string& name, const WAVEFORMATEX& format,
                                                std::shared_ptr<PulseAudioGate> gate, std::chrono::milliseconds limit)
{
    Holder held{new Command(Command::Kind::Open)};
    held.command->deviceId = deviceId;
    held.command->name = name;
    held.command->format = format;
    held.command->gate = std::move(gate);
    return answer(held, call(held.command, limit, true));
}

PulseAudioThread::Result PulseAudioThread::start(Channel* channel, std::chrono::milliseconds limit)
{
    Holder held{new Command(Command::Kind::Start)};
    held.command->channel = channel;
    return answer(held, call(held.command, limit, false));
}

PulseAudioThread::Outcome PulseAudioThread::stop(Channel* channel, std::chrono::milliseconds limit)
{
    Holder held{new Command(Command::Kind::Stop)};
    held.command->channel = channel;
    return call(held.command, limit, false);
}

PulseAudioThread::Outcome PulseAudioThread::close(Channel* channel, std::chrono::milliseconds limit)
{
    Holder held{new Command(Command::Kind::Close)};
    held.command->channel = channel;
    const Outcome outcome = call(held.command, limit, false);
    if (outcome == Outcome::Refused && m_loop) {
        // Not sent: it must still happen.
        closeLater(channel);
    }
    return outcome;
}

void PulseAudioThread::closeLater(Channel* channel)
{
    if (!m_loop)
        return;
    // Nobody waits: the thread holds the only reference.
    auto* command = new Command(Command::Kind::Close);
    command->channel = channel;
    post(command);
}
