// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseAudioThread.h"

#include "capture/PulseCall.h"
#include "capture/PulseServerLoop.h"

#include <thread>

namespace {

using Admission = TimedCalls::Admission;

} // namespace

// The first caller builds the object and with it starts the thread; the language makes that
// initialization happen once even if several threads arrive together.
PulseAudioThread& PulseAudioThread::instance()
{
    // Never destroyed: the thread may outlive main().
    static PulseAudioThread* thread = new PulseAudioThread;
    return *thread;
}

// Without an inbox no thread is started and m_loop stays null. Requests that wait are then
// answered with Refused by ask(), and closeLater() does nothing.
PulseAudioThread::PulseAudioThread() : m_calls(new TimedCalls)
{
    if (m_calls->inboxFd() < 0)
        return;
    m_loop = new PulseServerLoop(*m_calls);
    // The lambda copies the loop pointer and does not capture this object, so the thread does not
    // depend on the constructor having finished.
    std::thread([loop = m_loop] { loop->run(); }).detach();
}

namespace {

// Window's thread: the call's answer when the thread answered in time, an
// empty one otherwise; either way with how the call ended.
PulseAudioThread::Result ask(TimedCalls& calls, bool running, const std::shared_ptr<PulseCall>& call,
                             std::chrono::milliseconds limit, Admission admission)
{
    // Callers pass m_loop as the running flag, so a null loop becomes false and the call is
    // refused without being queued.
    const TimedCalls::Outcome outcome = running ? calls.call(call, limit, admission) : TimedCalls::Outcome::Refused;
    // The answer is taken only after Done. After a timeout the thread may still be writing into
    // the call, so its result is left untouched.
    PulseAudioThread::Result result =
        outcome == TimedCalls::Outcome::Done ? std::move(call->result) : PulseAudioThread::Result{};
    // The outcome comes from the wait itself, because the field in a result starts out as Refused.
    result.outcome = outcome;
    return result;
}

// Start, Stop and Close name their stream in the question part of the call. The result's stream
// field is left for opens, whose undo() dooms what it finds there.
std::shared_ptr<PulseCall> callOn(PulseCall::Kind kind, PulseStream* stream)
{
    auto call = std::make_shared<PulseCall>(kind);
    call->stream = stream;
    return call;
}

} // namespace

PulseAudioThread::Result PulseAudioThread::connect(std::chrono::milliseconds limit)
{
    return ask(*m_calls, m_loop, std::make_shared<PulseCall>(PulseCall::Kind::Connect), limit,
               Admission::RefuseWhileStuck);
}

PulseAudioThread::Result PulseAudioThread::listSources(std::chrono::milliseconds limit)
{
    return ask(*m_calls, m_loop, std::make_shared<PulseCall>(PulseCall::Kind::ListSources), limit,
               Admission::RefuseWhileStuck);
}

PulseAudioThread::Result PulseAudioThread::openRecord(UINT deviceId, const std::string& name,
                                                      const WAVEFORMATEX& format,
                                                      std::shared_ptr<CallbackGate<WaveInStream>> gate,
                                                      std::chrono::milliseconds limit)
{
    // Every field is filled in before ask(), since the thread may read the call as soon as it is
    // handed over.
    auto call = std::make_shared<PulseCall>(PulseCall::Kind::OpenRecord);
    call->deviceId = deviceId;
    call->source = name;
    call->format = format;
    call->gate = std::move(gate);
    return ask(*m_calls, m_loop, call, limit, Admission::RefuseWhileStuck);
}

PulseAudioThread::Result PulseAudioThread::listSinks(std::chrono::milliseconds limit)
{
    return ask(*m_calls, m_loop, std::make_shared<PulseCall>(PulseCall::Kind::ListSinks), limit,
               Admission::RefuseWhileStuck);
}

PulseAudioThread::Result PulseAudioThread::openPlayback(const std::string& sink, std::chrono::milliseconds latency,
                                                        std::shared_ptr<CallbackGate<PlaybackFeed>> gate,
                                                        std::chrono::milliseconds limit)
{
    auto call = std::make_shared<PulseCall>(PulseCall::Kind::OpenPlayback);
    call->sink = sink;
    call->latency = latency;
    call->playbackGate = std::move(gate);
    return ask(*m_calls, m_loop, call, limit, Admission::RefuseWhileStuck);
}

PulseAudioThread::Result PulseAudioThread::start(PulseStream* stream, std::chrono::milliseconds limit)
{
    // Start needs no answer from the server, so it is let through even while an earlier call is
    // stuck.
    return ask(*m_calls, m_loop, callOn(PulseCall::Kind::Start, stream), limit, Admission::Always);
}

PulseAudioThread::Outcome PulseAudioThread::stop(PulseStream* stream, std::chrono::milliseconds limit)
{
    return ask(*m_calls, m_loop, callOn(PulseCall::Kind::Stop, stream), limit, Admission::Always).outcome;
}

PulseAudioThread::Outcome PulseAudioThread::close(PulseStream* stream, std::chrono::milliseconds limit)
{
    // Only a refused call is posted again. One that timed out is still with the thread, and a
    // second Close would reach a stream already freed.
    const Outcome outcome = ask(*m_calls, m_loop, callOn(PulseCall::Kind::Close, stream), limit, Admission::Always).outcome;
    // Not sent: it must still happen.
    if (outcome == Outcome::Refused)
        closeLater(stream);
    return outcome;
}

void PulseAudioThread::closeLater(PulseStream* stream)
{
    // With no loop there is no thread to take the call, so nothing is posted.
    if (m_loop)
        m_calls->post(callOn(PulseCall::Kind::Close, stream));
}
