// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioOutput.h"

#include "capture/PortAudioSession.h"
#include "capture/PortAudioStreamHold.h"
#include "capture/PortAudioWorker.h"
#include "capture/SteadyClock.h"

#include <portaudio.h>

#include <algorithm>
#include <memory>

namespace {

using Gate = CallbackGate<PlaybackFeed>;

std::string portAudioText(PaError error)
{
    return std::string("PortAudio: ") + Pa_GetErrorText(error);
}

// Audio thread, for every period of output: renders it through the gate,
// silence while detached. Never blocks, locks or allocates.
int playOutput(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
               PaStreamCallbackFlags flags, void* context)
{
    auto* gate = static_cast<Gate*>(context);
    auto* samples = static_cast<std::int16_t*>(output);
    gate->noteActivity(SteadyNowNs());
    if (PlaybackFeed* feed = gate->enter()) {
        if (flags & paOutputUnderflow)
            feed->noteUnderrun();
        feed->render(samples, frames);
    } else {
        std::fill(samples, samples + 2 * frames, std::int16_t{0});
    }
    gate->leave();
    return paContinue;
}

// Audio thread (or the worker), when the stream ended on its own. Never
// blocks, locks or allocates.
void outputEnded(void* context)
{
    auto* gate = static_cast<Gate*>(context);
    gate->reportFailure(StreamFailure::Ended, 0);
    if (PlaybackFeed* feed = gate->enter())
        feed->wakeGuiThread();
    gate->leave();
}

/// An open PortAudio output stream, held on the window's thread.
class PortAudioOutputStream : public OutputStream {
public:
    using OutputStream::canWake;

    /// Opens the stream on the device \a id (empty: the default output).
    std::string open(const std::string& id, std::chrono::milliseconds latency)
    {
        PortAudioStreamSetup setup;
        setup.input = false;
        setup.device = id;
        setup.channels = 2;
        setup.rate = 44100;
        // Four callbacks in the time the queue lasts.
        setup.framesPerBuffer = static_cast<unsigned long>(std::max<long long>(64, latency.count() * 441 / 40));
        setup.minLatency = static_cast<double>(latency.count()) / 1000.0;
        setup.process = &playOutput;
        setup.ended = &outputEnded;
        setup.context = gate();
        const PortAudioStreamHold::Result opened = m_stream.open(std::move(setup), PortAudioOutput::OpenLimit);
        if (opened.outcome != PortAudioWorker::Outcome::Done)
            return OutputNotAnswering;
        if (opened.error == paDeviceUnavailable && !id.empty())
            return "there is no output device \"" + id + "\"";
        return opened.error == paNoError ? std::string() : portAudioText(opened.error);
    }

protected:
    std::string startStream() override
    {
        const PortAudioStreamHold::Result started = m_stream.start(PortAudioOutput::OpenLimit);
        if (started.outcome != PortAudioWorker::Outcome::Done)
            return OutputNotAnswering;
        return started.error == paNoError ? std::string() : portAudioText(started.error);
    }

    // Abort rather than stop: it returns as soon as the callback is out,
    // without waiting for the device's queue to play.
    void stopStream() override { m_stream.abort(PortAudioOutput::StopLimit); }

    std::string failureText(StreamFailure, int) const override { return "the stream ended."; }

private:
    PortAudioStreamHold m_stream; // closed on the worker when it goes
};

} // namespace

PortAudioOutput::PortAudioOutput()
{
    PortAudioWorker::instance().post([] { PortAudioSession::instance().addUser(); });
}

PortAudioOutput::~PortAudioOutput()
{
    // After every close that is queued; not waited for past the limit.
    PortAudioWorker& worker = PortAudioWorker::instance();
    if (worker.call([] { PortAudioSession::instance().removeUser(); }, StopLimit) == PortAudioWorker::Outcome::Refused)
        worker.post([] { PortAudioSession::instance().removeUser(); });
}

std::vector<OutputDevice> PortAudioOutput::outputDevices(std::string* error)
{
    struct Listing {
        std::vector<PortAudioDevice> outputs;
        std::string error;
    };
    auto listing = std::make_shared<Listing>();
    const auto outcome = PortAudioWorker::instance().call(
        [listing] {
            PortAudioSession& session = PortAudioSession::instance();
            if (const PaError started = session.rescan(); started != paNoError)
                listing->error = Pa_GetErrorText(started);
            else
                listing->outputs = PortAudioSession::outputs();
            session.release();
        },
        OpenLimit);
    std::string why = outcome == PortAudioWorker::Outcome::Done ? listing->error : OutputNotAnswering;
    if (error)
        *error = why;
    std::vector<OutputDevice> devices;
    if (!why.empty())
        return devices;
    for (const PortAudioDevice& output : listing->outputs)
        devices.push_back({output.name, output.name,
                           output.hostApi + ", " + std::to_string(output.channels) + " channels", output.isDefault});
    return devices;
}

std::unique_ptr<OutputStream> PortAudioOutput::open(const std::string& id, std::string& error,
                                                    std::chrono::milliseconds latency)
{
    auto stream = std::make_unique<PortAudioOutputStream>();
    if (!stream->canWake()) {
        error = "no event descriptor is left for the sound output";
        return nullptr;
    }
    error = stream->open(id, latency);
    if (!error.empty())
        return nullptr;
    return stream;
}
