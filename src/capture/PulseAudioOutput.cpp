// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseAudioOutput.h"

#include <pulse/def.h>
#include <pulse/error.h>

namespace {

// Lists the server's sinks and opens playback streams on them by handing each request to the
// PulseAudio thread, then turns the answer into text, a list or a null stream. An open first
// builds the window-side object, because the request needs its gate, and only then lets it adopt
// the stream the thread made. That handle goes back to the thread for starting, stopping and
// closing. Throughout, the outcome is read before the error code, since the code means something
// only when the thread answered.
std::string pulseText(int error)
{
    const char* text = pa_strerror(error);
    return text ? text : "unknown error";
}

/// A playback stream of the PulseAudio server, held on the window's thread;
/// the PulseAudio thread renders into it through the gate.
class PulseAudioOutputStream : public OutputStream {
public:
    ~PulseAudioOutputStream() override
    {
        // Detach before giving up the handle: the close is only posted, so the thread may still
        // run the stream after this object is gone.
        gate()->detach();
        // The thread frees it when it gets there; the window does not wait.
        if (m_stream)
            PulseAudioThread::instance().closeLater(m_stream);
    }

    using OutputStream::canWake;
    using OutputStream::gate;
    /// Takes over the stream the PulseAudio thread opened for this object.
    void adopt(PulseStream* stream) { m_stream = stream; }

protected:
    std::string startStream() override
    {
        const PulseAudioThread::Result started =
            PulseAudioThread::instance().start(m_stream, PulseAudioOutput::OpenLimit);
        // A call that timed out or was refused carries error 0, so testing the error alone would
        // pass it off as a successful start.
        if (started.outcome != PulseAudioThread::Outcome::Done)
            return OutputNotAnswering;
        return started.error == 0 ? std::string() : "PulseAudio: " + pulseText(started.error);
    }

    void stopStream() override { PulseAudioThread::instance().stop(m_stream, PulseAudioOutput::StopLimit); }

    std::string failureText(StreamFailure failure, int detail) const override
    {
        switch (failure) {
        case StreamFailure::ServerLost:
            return "the sound server went away (" + pulseText(detail) + ").";
        case StreamFailure::StreamFailed:
            return "the sound server ended the stream (" + pulseText(detail) + ").";
        default:
            return "the sound server stopped the stream.";
        }
    }

private:
    PulseStream* m_stream = nullptr;
};

} // namespace

std::vector<PulseAudioSink> PulseAudioOutput::sinks(std::string* error)
{
    PulseAudioThread::Result listed = PulseAudioThread::instance().listSinks(OpenLimit);
    std::string why;
    if (listed.outcome != PulseAudioThread::Outcome::Done)
        why = OutputNotAnswering;
    else if (listed.error != 0)
        why = pulseText(listed.error);
    // Written on success too, so a text left from an earlier call is cleared.
    if (error)
        *error = why;
    if (!why.empty())
        return {};
    return std::move(listed.sinks);
}

std::vector<OutputDevice> PulseAudioOutput::outputDevices(std::string* error)
{
    std::vector<OutputDevice> devices;
    // On failure the list is empty and the loop adds nothing; the reason is already in error.
    for (const PulseAudioSink& sink : sinks(error))
        devices.push_back({sink.name, sink.description.empty() ? sink.name : sink.description, sink.name,
                           sink.isDefault});
    return devices;
}

std::unique_ptr<OutputStream> PulseAudioOutput::open(const std::string& id, std::string& error,
                                                     std::chrono::milliseconds latency)
{
    auto stream = std::make_unique<PulseAudioOutputStream>();
    // Checked before the server is asked, so this early return leaves no server stream to close.
    if (!stream->canWake()) {
        error = "no event descriptor is left for the sound output";
        return nullptr;
    }
    const PulseAudioThread::Result opened =
        PulseAudioThread::instance().openPlayback(id, latency, stream->gate(), OpenLimit);
    if (opened.outcome != PulseAudioThread::Outcome::Done) {
        error = OutputNotAnswering;
        return nullptr;
    }
    if (!opened.stream) {
        // No stream and no error code still counts as a failure, so it is given PA_ERR_UNKNOWN
        // rather than the text for code 0.
        const int code = opened.error != 0 ? opened.error : PA_ERR_UNKNOWN;
        error = code == PA_ERR_NOENTITY ? "the sound server has no output device \"" + id + "\""
                                        : "PulseAudio: " + pulseText(code);
        return nullptr;
    }
    // From here on the destructor sees to the closing.
    stream->adopt(opened.stream);
    return stream;
}
