// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioWorker.h"

#include <poll.h>
#include <pthread.h>

#include <memory>
#include <thread>

namespace {

/// A job for the worker and what undoes it.
class JobCall : public TimedCalls::Call {
public:
    JobCall(std::function<void()> job, std::function<void()> undo) : m_job(std::move(job)), m_undo(std::move(undo)) {}
    void run() { m_job(); }

protected:
    void undo() override
    {
        // Jobs from post() carry an empty undo, and calling an empty std::function would throw.
        if (m_undo)
            m_undo();
    }

private:
    std::function<void()> m_job;
    std::function<void()> m_undo;
};

// Worker thread: runs every job in the order it was sent, for ever.
void serve(TimedCalls& calls)
{
    pthread_setname_np(pthread_self(), "ostrel-portaudio");
    for (;;) {
        pollfd descriptor{calls.inboxFd(), POLLIN, 0};
        ::poll(&descriptor, 1, -1);
        // Cleared before the jobs are taken: the other way round, the signal of a job sent in
        // between could be wiped and the job left waiting.
        calls.clearInbox();
        calls.takeCalls([&calls](std::shared_ptr<TimedCalls::Call> call) {
            // The cast holds because call() and post() below queue nothing but JobCall objects.
            auto& job = static_cast<JobCall&>(*call);
            job.run();
            calls.finish(job);
        });
    }
}

} // namespace

PortAudioWorker& PortAudioWorker::instance()
{
    // Never destroyed: the thread may outlive main().
    static PortAudioWorker* worker = new PortAudioWorker;
    return *worker;
}

PortAudioWorker::PortAudioWorker() : m_calls(new TimedCalls)
{
    // The thread copies the pointer, which the initialiser list has already set, and so does not
    // depend on the worker object.
    std::thread([calls = m_calls] { serve(*calls); }).detach();
}

PortAudioWorker::Outcome PortAudioWorker::call(std::function<void()> job, std::chrono::milliseconds limit,
                                               std::function<void()> undo)
{
    // The job is held by shared_ptr, so it can outlive a wait that timed out while it still runs.
    return m_calls->call(std::make_shared<JobCall>(std::move(job), std::move(undo)), limit);
}

void PortAudioWorker::post(std::function<void()> job)
{
    m_calls->post(std::make_shared<JobCall>(std::move(job), std::function<void()>()));
}
