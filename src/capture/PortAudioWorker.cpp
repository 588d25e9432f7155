// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioWorker.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

/// One call and what its caller knows of it.
struct Call {
    std::function<void()> job;
    std::function<void()> undo;
    bool done = false;      // guarded by the worker's mutex
    bool abandoned = false; // the caller stopped waiting
};

} // namespace

struct PortAudioWorker::State {
    std::mutex mutex;
    std::condition_variable wake;     // the worker: a call is queued
    std::condition_variable finished; // callers: a call is done
    std::deque<std::shared_ptr<Call>> queue;
    int abandoned = 0; // calls whose callers gave up and that have not ended

    void run()
    {
        for (;;) {
            std::shared_ptr<Call> call;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !queue.empty(); });
                call = queue.front();
                queue.pop_front();
            }
            call->job();
            bool undo = false;
            {
                std::lock_guard lock(mutex);
                call->done = true;
                undo = call->abandoned;
                if (undo)
                    --abandoned;
            }
            finished.notify_all();
            if (undo && call->undo)
                call->undo();
        }
    }
};

PortAudioWorker& PortAudioWorker::instance()
{
    // Never destroyed: the thread may outlive main().
    static PortAudioWorker* worker = new PortAudioWorker;
    return *worker;
}

PortAudioWorker::PortAudioWorker() : m_state(new State)
{
    std::thread([state = m_state] { state->run(); }).detach();
}

PortAudioWorker::Outcome PortAudioWorker::call(std::function<void()> job, std::chrono::milliseconds limit,
                                               std::function<void()> undo)
{
    auto call = std::make_shared<Call>();
    call->job = std::move(job);
    call->undo = std::move(undo);
    std::unique_lock lock(m_state->mutex);
    if (m_state->abandoned > 0)
        return Outcome::Refused;
    m_state->queue.push_back(call);
    m_state->wake.notify_one();
    if (m_state->finished.wait_for(lock, limit, [&] { return call->done; }))
        return Outcome::Done;
    call->abandoned = true;
    ++m_state->abandoned;
    return Outcome::TimedOut;
}

void PortAudioWorker::post(std::function<void()> job)
{
    auto call = std::make_shared<Call>();
    call->job = std::move(job);
    std::lock_guard lock(m_state->mutex);
    m_state->queue.push_back(call);
    m_state->wake.notify_one();
}

bool PortAudioWorker::stuck() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->abandoned > 0;
}
