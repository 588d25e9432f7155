// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioWaveIn.h"

#include "capture/CallbackGate.h"
#include "capture/GuiWakeUp.h"
#include "capture/PortAudioStreamHold.h"
#include "capture/PortAudioWorker.h"
#include "capture/SteadyClock.h"

#include <QTimer>

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

namespace {

using Gate = CallbackGate<WaveInStream>;

// Input that stays away this long while recording counts as a failure.
constexpr std::int64_t SilenceLimitNs = 2'000'000'000;

constexpr MMRESULT PortAudioCodeBase = WAVERR_HOSTERROR_BASE;
// Past every PortAudio error code (they end near -10000).
constexpr MMRESULT NotAnsweringCode = PortAudioCodeBase + 0x8000;

// Audio thread, for every period of input: copies it into the queued
// buffers. Never blocks, locks or allocates.
int recordInput(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                PaStreamCallbackFlags flags, void* context)
{
    auto* gate = static_cast<Gate*>(context);
    gate->noteActivity(SteadyNowNs());
    if (WaveInStream* stream = gate->enter()) {
        if (flags & paInputOverflow)
            stream->noteDeviceOverflow();
        if (input && stream->record(static_cast<const char*>(input), frames * stream->format().nBlockAlign) > 0)
            stream->wakeGuiThread();
    }
    gate->leave();
    return paContinue;
}

// Audio thread (or the worker), when the stream ended on its own. Never
// blocks, locks or allocates.
void inputEnded(void* context)
{
    auto* gate = static_cast<Gate*>(context);
    gate->reportFailure(StreamFailure::Ended, 0);
    if (WaveInStream* stream = gate->enter())
        stream->wakeGuiThread();
    gate->leave();
}

/// An open PortAudio input stream. The audio callback copies into the queued
/// buffers and wakes this thread, which then posts the full buffers; a
/// watchdog here notices a stream that ended or went silent.
class PortAudioWaveInStream : public WaveInStream {
public:
    PortAudioWaveInStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance)
        : WaveInStream(callbackWindow, format, instance), m_gate(std::make_shared<Gate>()), m_wakeUp([this] {
              postFullBuffers();
              checkHealth();
          })
    {
        m_watchdog.setInterval(500);
        QObject::connect(&m_watchdog, &QTimer::timeout, &m_watchdog, [this] { checkHealth(); });
    }

    ~PortAudioWaveInStream() override { m_gate->detach(); }

    /// Opens the PortAudio stream on \a device (a name, or empty for the
    /// default input; or the \a nth input device).
    MMRESULT open(const std::string& device, int nth)
    {
        if (!m_wakeUp.valid())
            return MMSYSERR_NOMEM;
        PortAudioStreamSetup setup;
        setup.input = true;
        setup.device = device;
        setup.nth = nth;
        setup.channels = format().nChannels;
        setup.rate = format().nSamplesPerSec;
        // A tenth of a second per callback: one wake-up per 100 ms buffer.
        setup.framesPerBuffer = std::max<unsigned long>(1, format().nSamplesPerSec / 10);
        setup.process = &recordInput;
        setup.ended = &inputEnded;
        setup.context = m_gate;
        const PortAudioStreamHold::Result opened = m_stream.open(std::move(setup), PortAudioBackend::OpenLimit);
        if (opened.outcome != PortAudioWorker::Outcome::Done)
            return PortAudioBackend::notAnswering();
        if (opened.error == paInvalidDevice)
            return MMSYSERR_BADDEVICEID;
        return opened.error == paNoError ? MMSYSERR_NOERROR : PortAudioBackend::codeFor(opened.error);
    }

protected:
    MMRESULT startInput() override
    {
        m_failureReported = false;
        m_gate->clearFailure();
        m_gate->noteActivity(SteadyNowNs());
        m_gate->attach(this);
        const PortAudioStreamHold::Result started = m_stream.start(PortAudioBackend::OpenLimit);
        if (!started.ok()) {
            m_gate->detach();
            return started.outcome == PortAudioWorker::Outcome::Done ? PortAudioBackend::codeFor(started.error)
                                                                      : PortAudioBackend::notAnswering();
        }
        m_watchdog.start();
        return MMSYSERR_NOERROR;
    }

    MMRESULT stopInput() override
    {
        m_watchdog.stop();
        // From here on no callback records: the buffers are the window's
        // again, whether or not the stream stops in time. Abort rather than
        // stop: it returns as soon as the callback is out, without waiting
        // for the device's buffers to drain.
        m_gate->detach();
        const PortAudioStreamHold::Result stopped = m_stream.abort(PortAudioBackend::StopLimit);
        if (stopped.outcome != PortAudioWorker::Outcome::Done)
            return PortAudioBackend::notAnswering();
        return stopped.error == paNoError ? MMSYSERR_NOERROR : PortAudioBackend::codeFor(stopped.error);
    }

    MMRESULT closeInput() override
    {
        m_gate->detach();
        const PortAudioStreamHold::Result closed = m_stream.close(PortAudioBackend::StopLimit);
        if (closed.outcome != PortAudioWorker::Outcome::Done)
            return PortAudioBackend::notAnswering();
        return closed.error == paNoError ? MMSYSERR_NOERROR : PortAudioBackend::codeFor(closed.error);
    }

public:
    // Audio thread, through the gate. Never blocks, locks or allocates.
    void wakeGuiThread() override { m_wakeUp.wake(); }

private:
    // GUI thread: reports once when the stream ended or went silent on its own.
    void checkHealth()
    {
        if (m_failureReported || !started())
            return;
        const char* reason = nullptr;
        if (m_gate->failure() == StreamFailure::Ended)
            reason = "the stream ended.";
        else if (SteadyNowNs() - m_gate->lastActivity() > SilenceLimitNs)
            reason = "no sound has arrived for two seconds.";
        if (!reason)
            return;
        m_failureReported = true;
        m_watchdog.stop();
        postFailure(std::string("The sound input stopped: ") + reason);
    }

    std::shared_ptr<Gate> m_gate;
    PortAudioStreamHold m_stream;
    GuiWakeUp m_wakeUp;
    QTimer m_watchdog;
    bool m_failureReported = false;
};

} // namespace

PortAudioBackend::PortAudioBackend()
{
    PortAudioWorker::instance().post([] { PortAudioSession::instance().addUser(); });
}

PortAudioBackend::~PortAudioBackend()
{
    // After every close that is queued; not waited for past the limit.
    PortAudioWorker& worker = PortAudioWorker::instance();
    if (worker.call([] { PortAudioSession::instance().removeUser(); }, StopLimit) == PortAudioWorker::Outcome::Refused)
        worker.post([] { PortAudioSession::instance().removeUser(); });
}

MMRESULT PortAudioBackend::codeFor(int paError)
{
    return PortAudioCodeBase + static_cast<MMRESULT>(-paError);
}

MMRESULT PortAudioBackend::notAnswering()
{
    return NotAnsweringCode;
}

std::string PortAudioBackend::errorText(MMRESULT code) const
{
    if (code == NotAnsweringCode)
        return "The sound system does not answer (is the sound server stopped?).";
    if (code < PortAudioCodeBase || code >= NotAnsweringCode)
        return {};
    const int paError = -static_cast<int>(code - PortAudioCodeBase);
    // PortAudio's codes run from paNotInitialized up.
    if (paError < paNotInitialized)
        return {};
    return Pa_GetErrorText(paError);
}

UINT PortAudioBackend::deviceCount()
{
    std::string error;
    const std::vector<PortAudioInput> inputs = listInputs(&error);
    // A sound system that does not answer has devices we cannot count: one
    // is given, so that the opening that follows says what is wrong instead
    // of "no devices".
    if (PortAudioWorker::instance().stuck())
        return 1;
    return static_cast<UINT>(inputs.size());
}

WaveInStream* PortAudioBackend::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                                     DWORD_PTR instance, MMRESULT& error)
{
    auto stream = std::make_unique<PortAudioWaveInStream>(callbackWindow, format, instance);
    const bool mapper = deviceId == WAVE_MAPPER;
    error = stream->open(mapper ? m_inputDevice : std::string(), mapper ? -1 : static_cast<int>(deviceId));
    return error == MMSYSERR_NOERROR ? stream.release() : nullptr;
}

std::vector<InputDevice> PortAudioBackend::inputDevices(std::string* error)
{
    std::vector<InputDevice> devices;
    for (const PortAudioInput& input : listInputs(error))
        devices.push_back(
            {input.name, input.name, input.hostApi + ", " + std::to_string(input.channels) + " channels", input.isDefault});
    return devices;
}

std::vector<PortAudioInput> PortAudioBackend::listInputs(std::string* error)
{
    struct Listing {
        std::vector<PortAudioInput> inputs;
        std::string error;
    };
    auto listing = std::make_shared<Listing>();
    const auto outcome = PortAudioWorker::instance().call(
        [listing] {
            PortAudioSession& session = PortAudioSession::instance();
            if (const PaError started = session.rescan(); started != paNoError)
                listing->error = Pa_GetErrorText(started);
            else
                listing->inputs = PortAudioSession::inputs();
            session.release();
        },
        OpenLimit);
    if (outcome != PortAudioWorker::Outcome::Done) {
        if (error)
            *error = "the sound system does not answer (is the sound server stopped?)";
        return {};
    }
    if (error)
        *error = listing->error;
    return listing->inputs;
}
