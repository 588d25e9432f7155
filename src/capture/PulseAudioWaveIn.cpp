// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseAudioWaveIn.h"

#include <QSocketNotifier>

#include <pulse/def.h>
#include <pulse/error.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace {

constexpr MMRESULT PulseCodeBase = WAVERR_HOSTERROR_BASE;
// Past every PulseAudio error code (they end near 30).
constexpr MMRESULT NotAnsweringCode = PulseCodeBase + 0x8000;

/// An open record stream of the PulseAudio server. The capture thread copies
/// into the queued buffers and wakes this thread through an eventfd; a socket
/// notifier here then posts the full buffers, and what the thread reports
/// about a stream that stopped on its own.
class PulseAudioStream : public WaveInStream {
public:
    PulseAudioStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance)
        : WaveInStream(callbackWindow, format, instance), m_gate(std::make_shared<PulseAudioGate>())
    {
    }

    ~PulseAudioStream() override
    {
        m_gate->detach();
        // Never closed through close(): the thread frees it when it gets there.
        if (m_channel)
            PulseAudioThread::instance().closeLater(m_channel);
        delete m_notifier;
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    /// Makes the wake-up on the GUI thread. False when it cannot be made.
    bool prepareGuiSide()
    {
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeFd < 0)
            return false;
        m_gate->wakeFd = m_wakeFd;
        m_notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] {
            std::uint64_t count = 0;
            while (::read(m_wakeFd, &count, sizeof count) > 0) {
            }
            postFullBuffers();
            checkFailure();
        });
        return true;
    }

    std::shared_ptr<PulseAudioGate> gate() const { return m_gate; }
    /// Takes over the stream the capture thread opened for this object.
    void adopt(PulseAudioThread::Channel* channel) { m_channel = channel; }

protected:
    MMRESULT startInput() override
    {
        m_failureReported = false;
        m_gate->failure.store(PulseAudioGate::None);
        m_gate->attach(this);
        const PulseAudioThread::Result started =
            PulseAudioThread::instance().start(m_channel, PulseAudioBackend::OpenLimit);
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
        return PulseAudioThread::instance().stop(m_channel, PulseAudioBackend::StopLimit)
                       == PulseAudioThread::Outcome::Done
                   ? MMSYSERR_NOERROR
                   : PulseAudioBackend::notAnswering();
    }

    MMRESULT closeInput() override
    {
        m_gate->detach();
        if (!m_channel)
            return MMSYSERR_NOERROR;
        PulseAudioThread::Channel* channel = m_channel;
        m_channel = nullptr;
        return PulseAudioThread::instance().close(channel, PulseAudioBackend::StopLimit)
                       == PulseAudioThread::Outcome::Done
                   ? MMSYSERR_NOERROR
                   : PulseAudioBackend::notAnswering();
    }

    // Capture thread, through the gate.
    void wakeGuiThread() override { m_gate->wake(); }

private:
    // GUI thread: reports once what the capture thread found.
    void checkFailure()
    {
        const int failure = m_gate->failure.load(std::memory_order_acquire);
        if (failure == PulseAudioGate::None || m_failureReported || !started())
            return;
        m_failureReported = true;
        const int error = m_gate->failureError.load(std::memory_order_relaxed);
        std::string reason;
        switch (failure) {
        case PulseAudioGate::ServerLost:
            reason = std::string("the sound server went away (") + pa_strerror(error) + ").";
            break;
        case PulseAudioGate::StreamFailed:
            reason = std::string("the sound server ended the stream (") + pa_strerror(error) + ").";
            break;
        default:
            reason = "no sound has arrived for two seconds.";
            break;
        }
        postFailure("The sound input stopped: " + reason);
    }

    std::shared_ptr<PulseAudioGate> m_gate;
    PulseAudioThread::Channel* m_channel = nullptr;
    int m_wakeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    bool m_failureReported = false;
};

} // namespace

MMRESULT PulseAudioBackend::codeFor(int paError)
{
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
    if (code < PulseCodeBase || code >= NotAnsweringCode)
        return {};
    const char* text = pa_strerror(static_cast<int>(code - PulseCodeBase));
    return std::string("PulseAudio: ") + (text ? text : "unknown error");
}

UINT PulseAudioBackend::deviceCount()
{
    const PulseAudioThread::Result listed = PulseAudioThread::instance().listSources(OpenLimit);
    if (listed.outcome != PulseAudioThread::Outcome::Done || listed.error != 0)
        return 1;
    return static_cast<UINT>(listed.sources.size());
}

WaveInStream* PulseAudioBackend::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                                      DWORD_PTR instance, MMRESULT& error)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16 || format.nChannels == 0
        || format.nBlockAlign != format.nChannels * 2) {
        error = WAVERR_BADFORMAT;
        return nullptr;
    }
    auto stream = std::make_unique<PulseAudioStream>(callbackWindow, format, instance);
    if (!stream->prepareGuiSide()) {
        error = MMSYSERR_NOMEM;
        return nullptr;
    }
    const PulseAudioThread::Result opened =
        PulseAudioThread::instance().open(deviceId, deviceId == WAVE_MAPPER ? m_source : std::string(), format,
                                          stream->gate(), OpenLimit);
    if (opened.outcome != PulseAudioThread::Outcome::Done) {
        error = notAnswering();
        return nullptr;
    }
    if (opened.badDevice) {
        error = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    if (!opened.channel) {
        error = codeFor(opened.error != 0 ? opened.error : PA_ERR_UNKNOWN);
        return nullptr;
    }
    stream->adopt(opened.channel);
    return stream.release();
}

std::vector<PulseAudioSource> PulseAudioBackend::sources(std::string* error)
{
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
    for (const PulseAudioSource& source : sources(error))
        devices.push_back({source.name, source.description.empty() ? source.name : source.description,
                           source.isMonitor ? source.name + ", monitor" : source.name, source.isDefault});
    return devices;
}

PulseAudioBackend::Server PulseAudioBackend::probe(std::chrono::milliseconds limit)
{
    const PulseAudioThread::Result connected = PulseAudioThread::instance().connect(limit);
    if (connected.outcome != PulseAudioThread::Outcome::Done)
        return Server::NotAnswering;
    return connected.error == 0 ? Server::Answers : Server::Absent;
}

bool PulseAudioBackend::serverPresent()
{
    static std::once_flag probed;
    static bool present = false;
    std::call_once(probed, [] { present = probe() != Server::Absent; });
    return present;
}
