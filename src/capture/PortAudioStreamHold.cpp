// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioStreamHold.h"

PortAudioStreamHold::~PortAudioStreamHold()
{
    // Never closed through close(): closed on the worker when it gets there.
    if (m_stream)
        PortAudioWorker::instance().post([stream = std::move(m_stream)]() mutable { stream.reset(); });
}

PortAudioStreamHold::Result PortAudioStreamHold::open(PortAudioStreamSetup setup, std::chrono::milliseconds limit)
{
    auto stream = std::make_shared<PortAudioStream>(std::move(setup));
    auto error = std::make_shared<PaError>(paNoError);
    Result result;
    // When the window stops waiting, the stream goes with the job: a late
    // open is closed again right away, on the worker.
    result.outcome = PortAudioWorker::instance().call([stream, error] { *error = stream->open(); }, limit);
    if (result.outcome == PortAudioWorker::Outcome::Done) {
        result.error = *error;
        if (*error == paNoError)
            m_stream = std::move(stream);
    }
    return result;
}

PortAudioStreamHold::Result PortAudioStreamHold::start(std::chrono::milliseconds limit)
{
    Result result;
    if (!m_stream) {
        result.outcome = PortAudioWorker::Outcome::Done;
        result.error = paBadStreamPtr;
        return result;
    }
    auto error = std::make_shared<PaError>(paNoError);
    result.outcome = PortAudioWorker::instance().call([stream = m_stream, error] { *error = stream->start(); }, limit);
    // Only a job that ended in time has written its answer.
    if (result.outcome == PortAudioWorker::Outcome::Done)
        result.error = *error;
    return result;
}

PortAudioStreamHold::Result PortAudioStreamHold::abort(std::chrono::milliseconds limit)
{
    Result result;
    if (!m_stream) {
        result.outcome = PortAudioWorker::Outcome::Done;
        result.error = paBadStreamPtr;
        return result;
    }
    auto error = std::make_shared<PaError>(paNoError);
    result.outcome = PortAudioWorker::instance().call([stream = m_stream, error] { *error = stream->abort(); }, limit);
    // Only a job that ended in time has written its answer.
    if (result.outcome == PortAudioWorker::Outcome::Done)
        result.error = *error;
    return result;
}

PortAudioStreamHold::Result PortAudioStreamHold::close(std::chrono::milliseconds limit)
{
    Result result;
    if (!m_stream) {
        result.outcome = PortAudioWorker::Outcome::Done;
        return result;
    }
    auto error = std::make_shared<PaError>(paNoError);
    std::shared_ptr<PortAudioStream> stream = std::move(m_stream);
    PortAudioWorker& worker = PortAudioWorker::instance();
    result.outcome = worker.call([stream, error] { *error = stream->close(); }, limit);
    if (result.outcome == PortAudioWorker::Outcome::Refused) {
        // Closed once the worker is free again.
        worker.post([stream] { stream->close(); });
    }
    if (result.outcome == PortAudioWorker::Outcome::Done)
        result.error = *error;
    return result;
}
