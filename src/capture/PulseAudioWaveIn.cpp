// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseAudioWaveIn.h"

#include "capture/GuiWakeUp.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include <memory>

namespace {

using Gate = CallbackGate<WaveInStream>;

// Apart from PortAudio's codes (near 10000), so that a text is never asked
// of the wrong backend.
constexpr MMRESULT PulseCodeBase = WAVERR_HOSTERROR_BASE + 0x4000;
// Past every PulseAudio error code (they end near 30); the same for every
// backend.
constexpr MMRESULT NotAnsweringCode = WAVERR_HOSTERROR_BASE + 0x8000;

/// An open record stream of the PulseAudio server. The PulseAudio thread
/// copies into the queued buffers and wakes this thread, which then posts the
/// full buffers and what the thread reports about a stream that stopped on
/// its own.
class PulseAudioWaveInStream : public WaveInStream {
public:
    // On a wake-up the full buffers are posted before the failure check, so sound recorded before
    // a stream broke reaches the window ahead of the message about it.
    PulseAudioWaveInStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance)
        : WaveInStream(callbackWindow, format, instance), m_gate(std::make_shared<Gate>()), m_wakeUp([this] {
              postFullBuffers();
              checkFailure();
          })
    {
    }

    ~PulseAudioWaveInStream() override
    {
        // The thread can reach this object through the shared gate, so it must be cut off before
        // the members go away.
        m_gate->detach();
        // Never closed through close(): the thread frees it when it gets there.
        if (m_stream)
            PulseAudioThread::instance().closeLater(m_stream);
    }

    bool canWake() const { return m_wakeUp.valid(); }
    std::shared_ptr<Gate> gate() const { return m_gate; }
    /// Takes over the stream the PulseAudio thread opened for this object.
    void adopt(PulseStream* stream) { m_stream = stream; }

    // PulseAudio thread, through the gate. Never blocks, locks or allocates.
    void wakeGuiThread() override { m_wakeUp.wake(); }

protected:
    MMRESULT startInput() override
    {
        // Both traces of an earlier run are cleared before the start. An old failure left in the
        // gate would be reported against the new run, and a flag left set would hide a new one.
        m_failureReported = false;
        m_gate->clearFailure();
        // Attached before the start, because the thread may deliver sound as soon as the stream is
        // uncorked, before start() returns here.
        m_gate->attach(this);
        const PulseAudioThread::Result started =
            PulseAudioThread::instance().start(m_stream, PulseAudioBackend::OpenLimit);
        // Any failure detaches again, so a start that timed out but is carried out later finds no
        // object to record into.
        if (started.outcome != PulseAudioThread::Outcome::Done || started.error != 0) {
            m_gate->detach();
            return started.outcome == PulseAudioThread::Outcome::Done ? PulseAudioBackend::codeFor(started.error)
                                                                       : PulseAudioBackend::notAnswering();
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT stopInput() override
    {
        // From here on nothing records: the buffers are the window's again,
        // whether or not the thread answers in time.
        m_gate->detach();
        // A timeout is reported as not answering, yet the gate is already detached, so the caller
        // can have its buffers back either way.
        return PulseAudioThread::instance().stop(m_stream, PulseAudioBackend::StopLimit)
                       == PulseAudioThread::Outcome::Done
                   ? MMSYSERR_NOERROR
                   : PulseAudioBackend::notAnswering();
    }

    MMRESULT closeInput() override
    {
        m_gate->detach();
        if (!m_stream)
            return MMSYSERR_NOERROR;
        // The member is cleared before the call because the handle is invalid from then on, even
        // after a timeout. Otherwise the destructor would post a second close for the same stream.
        PulseStream* stream = m_stream;
        m_stream = nullptr;
        return PulseAudioThread::instance().close(stream, PulseAudioBackend::StopLimit)
                       == PulseAudioThread::Outcome::Done
                   ? MMSYSERR_NOERROR
                   : PulseAudioBackend::notAnswering();
    }

private:
    // GUI thread: reports once what the PulseAudio thread found.
    void checkFailure()
    {
        const StreamFailure failure = m_gate->failure();
        // The failure stays in the gate until the next start, so later wake-ups see it again; the
        // flag keeps it to one message per run. Nothing is reported while the input is not
        // started.
        if (failure == StreamFailure::None || m_failureReported || !started())
            return;
        m_failureReported = true;
        const int error = m_gate->failureDetail();
        std::string reason;
        switch (failure) {
        case StreamFailure::ServerLost:
            reason = std::string("the sound server went away (") + pa_strerror(error) + ").";
            break;
        case StreamFailure::StreamFailed:
            reason = std::string("the sound server ended the stream (") + pa_strerror(error) + ").";
            break;
        default:
            reason = "no sound has arrived for two seconds.";
            break;
        }
        postFailure("The sound input stopped: " + reason);
    }

    std::shared_ptr<Gate> m_gate;
    GuiWakeUp m_wakeUp;
    PulseStream* m_stream = nullptr;
    bool m_failureReported = false;
};

} // namespace

MMRESULT PulseAudioBackend::codeFor(int paError)
{
    // For example, PA_ERR_NOENTITY is 5 and becomes PulseCodeBase + 5; errorText() subtracts the
    // base to get 5 back.
    return PulseCodeBase + static_cast<MMRESULT>(paError);
}

MMRESULT PulseAudioBackend::notAnswering()
{
    return NotAnsweringCode;
}

std::string PulseAudioBackend::errorText(MMRESULT code) const
{
    if (code == NotAnsweringCode)
        return "The sound system does not answer (is the sound server stopped?).";
    // Only codes from PulseCodeBase up to, but not including, NotAnsweringCode belong here, a span
    // of 0x4000. Others get an empty text. NotAnsweringCode lies outside that span, which is why
    // it is handled first.
    if (code < PulseCodeBase || code >= NotAnsweringCode)
        return {};
    const char* text = pa_strerror(static_cast<int>(code - PulseCodeBase));
    return std::string("PulseAudio: ") + (text ? text : "unknown error");
}

UINT PulseAudioBackend::deviceCount()
{
    const PulseAudioThread::Result listed = PulseAudioThread::instance().listSources(OpenLimit);
    // Only a failed listing is turned into 1; a server that answers with no sources gives 0.
    if (listed.outcome != PulseAudioThread::Outcome::Done || listed.error != 0)
        return 1;
    return static_cast<UINT>(listed.sources.size());
}

WaveInStream* PulseAudioBackend::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                                      DWORD_PTR instance, MMRESULT& error)
{
    // The block size must match packed 16-bit samples: 2 bytes for mono, 4 for stereo. The sample
    // rate is not checked here.
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16 || format.nChannels == 0
        || format.nBlockAlign != format.nChannels * 2) {
        error = WAVERR_BADFORMAT;
        return nullptr;
    }
    auto stream = std::make_unique<PulseAudioWaveInStream>(callbackWindow, format, instance);
    // Without a working wake-up the window would never hear of full buffers, so the open fails
    // before the server is asked.
    if (!stream->canWake()) {
        error = MMSYSERR_NOMEM;
        return nullptr;
    }
    // The chosen source applies only to WAVE_MAPPER. A numbered device sends an empty name, so the
    // thread goes by the number instead.
    const PulseAudioThread::Result opened = PulseAudioThread::instance().openRecord(
        deviceId, deviceId == WAVE_MAPPER ? m_source : std::string(), format, stream->gate(), OpenLimit);
    if (opened.outcome != PulseAudioThread::Outcome::Done) {
        error = notAnswering();
        return nullptr;
    }
    // Tested before the missing stream, so that a wrong number gets its own code and not the
    // general one below.
    if (opened.badDevice) {
        error = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    if (!opened.stream) {
        error = codeFor(opened.error != 0 ? opened.error : PA_ERR_UNKNOWN);
        return nullptr;
    }
    stream->adopt(opened.stream);
    // Ownership passes to the caller. On the failing paths above, the unique_ptr deletes the
    // object, which has adopted no stream yet.
    return stream.release();
}

std::vector<PulseAudioSource> PulseAudioBackend::sources(std::string* error)
{
    // Not const, so that the list can be moved out at the end.
    PulseAudioThread::Result listed = PulseAudioThread::instance().listSources(OpenLimit);
    std::string why;
    if (listed.outcome != PulseAudioThread::Outcome::Done)
        why = "the sound system does not answer (is the sound server stopped?)";
    else if (listed.error != 0)
        why = pa_strerror(listed.error);
    if (error)
        *error = why;
    if (!why.empty())
        return {};
    return std::move(listed.sources);
}

std::vector<InputDevice> PulseAudioBackend::inputDevices(std::string* error)
{
    std::vector<InputDevice> devices;
    // A source without a description is shown under its server name. The third field adds ",
    // monitor" for monitors, which are listed along with the real inputs.
    for (const PulseAudioSource& source : sources(error))
        devices.push_back({source.name, source.description.empty() ? source.name : source.description,
                           source.isMonitor ? source.name + ", monitor" : source.name, source.isDefault});
    return devices;
}

PulseAudioBackend::Server PulseAudioBackend::probe(std::chrono::milliseconds limit)
{
    // A refused call counts as NotAnswering too, for instance while an earlier call is still
    // stuck.
    const PulseAudioThread::Result connected = PulseAudioThread::instance().connect(limit);
    if (connected.outcome != PulseAudioThread::Outcome::Done)
        return Server::NotAnswering;
    // Any error code, not just a refused connection, is taken as Absent.
    return connected.error == 0 ? Server::Answers : Server::Absent;
}
