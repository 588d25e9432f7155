// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioWaveIn.h"

#include "capture/PortAudioWorker.h"

#include <QSocketNotifier>
#include <QTimer>

#include <portaudio.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A tenth of a second per callback: one wake-up per 100 ms buffer.
unsigned long framesPerCallback(const WAVEFORMATEX& format)
{
    return std::max<unsigned long>(1, format.nSamplesPerSec / 10);
}

// Input that stays away this long while recording counts as a failure.
constexpr std::int64_t SilenceLimitNs = 2'000'000'000;

constexpr MMRESULT PortAudioCodeBase = WAVERR_HOSTERROR_BASE;
// Past every PortAudio error code (they end near -10000).
constexpr MMRESULT NotAnsweringCode = PortAudioCodeBase + 0x8000;

class PortAudioStream;

/// What the audio callback may touch. It outlives the PortAudio stream (it is
/// freed only after Pa_CloseStream has returned), so a callback that comes
/// late, after the window gave up waiting for a stuck stop, still finds it.
/// The recording object is reached only through stream, and only between
/// enter() and leave(): once detach() has returned, no callback uses it.
struct CallbackGate {
    std::atomic<PortAudioStream*> stream{nullptr};
    std::atomic<int> inside{0};
    std::atomic<std::int64_t> lastInputNs{0};
    std::atomic<bool> finished{false};

    // Audio thread: the recording object, or nullptr when detached. Every
    // enter() is followed by leave().
    PortAudioStream* enter()
    {
        inside.fetch_add(1, std::memory_order_seq_cst);
        return stream.load(std::memory_order_seq_cst);
    }
    void leave() { inside.fetch_sub(1, std::memory_order_release); }

    // GUI thread: no callback reaches the recording object after this returns.
    // The wait lasts at most one callback's copy.
    void detach()
    {
        stream.store(nullptr, std::memory_order_seq_cst);
        while (inside.load(std::memory_order_seq_cst) != 0) {
        }
    }
};

/// An open PortAudio input stream. The audio callback copies into the queued
/// buffers and wakes the GUI thread through an eventfd; a socket notifier on
/// the GUI thread then posts the full buffers.
class PortAudioStream : public WaveInStream {
public:
    PortAudioStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance)
        : WaveInStream(callbackWindow, format, instance), m_gate(std::make_shared<CallbackGate>())
    {
    }

    ~PortAudioStream() override
    {
        m_gate->detach();
        delete m_watchdog;
        delete m_notifier;
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        if (m_stream) {
            // Never closed through close(): close it off the window's thread.
            // The gate lives until the stream is closed.
            PortAudioWorker::instance().post([stream = m_stream, gate = m_gate, aborted = m_aborted] {
                if (!aborted)
                    Pa_AbortStream(stream);
                Pa_CloseStream(stream);
            });
        }
    }

    /// Makes the wake-up and the watchdog on the GUI thread. False when the
    /// wake-up cannot be made.
    bool prepareGuiSide()
    {
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeFd < 0)
            return false;
        m_notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] {
            std::uint64_t count = 0;
            while (::read(m_wakeFd, &count, sizeof count) > 0) {
            }
            postFullBuffers();
            checkHealth();
        });
        // The device may fail without a word (the sound server went away):
        // a watchdog on the GUI thread notices.
        m_watchdog = new QTimer;
        m_watchdog->setInterval(500);
        QObject::connect(m_watchdog, &QTimer::timeout, m_watchdog, [this] { checkHealth(); });
        return true;
    }

    CallbackGate* gate() const { return m_gate.get(); }
    std::shared_ptr<CallbackGate> sharedGate() const { return m_gate; }
    /// Takes over the stream the worker opened for this object.
    void adopt(PaStream* stream) { m_stream = stream; }

    // Audio thread, for every period of input.
    static int callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags flags, void* userData)
    {
        auto* gate = static_cast<CallbackGate*>(userData);
        gate->lastInputNs.store(nowNs(), std::memory_order_relaxed);
        if (PortAudioStream* self = gate->enter()) {
            if (flags & paInputOverflow)
                self->noteDeviceOverflow();
            if (input) {
                const std::size_t bytes = frames * self->format().nBlockAlign;
                if (self->record(static_cast<const char*>(input), bytes) > 0)
                    self->wakeGuiThread();
            }
        }
        gate->leave();
        return paContinue;
    }

    // Audio thread, when the stream ends for any reason.
    static void finished(void* userData)
    {
        auto* gate = static_cast<CallbackGate*>(userData);
        gate->finished.store(true);
        if (PortAudioStream* self = gate->enter())
            self->wakeGuiThread();
        gate->leave();
    }

protected:
    MMRESULT startInput() override
    {
        m_failureReported = false;
        m_gate->finished.store(false);
        m_gate->lastInputNs.store(nowNs());
        m_gate->stream.store(this);
        auto result = std::make_shared<PaError>(paNoError);
        const bool answered =
            PortAudioWorker::instance().call([stream = m_stream, result] { *result = Pa_StartStream(stream); },
                                             PortAudioBackend::OpenLimit)
            == PortAudioWorker::Outcome::Done;
        if (!answered || *result != paNoError) {
            m_gate->detach();
            return answered ? PortAudioBackend::codeFor(*result) : PortAudioBackend::notAnswering();
        }
        m_aborted = false;
        m_watchdog->start();
        return MMSYSERR_NOERROR;
    }

    MMRESULT stopInput() override
    {
        m_watchdog->stop();
        // From here on no callback records: the buffers are the window's
        // again, whether or not the stream stops in time.
        m_gate->detach();
        // Abort rather than stop: it returns as soon as the callback is out,
        // without waiting for the device's buffers to drain.
        auto result = std::make_shared<PaError>(paNoError);
        if (PortAudioWorker::instance().call([stream = m_stream, result] { *result = Pa_AbortStream(stream); },
                                             PortAudioBackend::StopLimit)
            != PortAudioWorker::Outcome::Done)
            return PortAudioBackend::notAnswering();
        m_aborted = true;
        return *result == paNoError ? MMSYSERR_NOERROR : PortAudioBackend::codeFor(*result);
    }

    MMRESULT closeInput() override
    {
        m_gate->detach();
        if (!m_stream)
            return MMSYSERR_NOERROR;
        // The gate goes with the job: it must outlive the stream.
        auto result = std::make_shared<PaError>(paNoError);
        auto close = [stream = m_stream, gate = m_gate, aborted = m_aborted, result] {
            if (!aborted)
                Pa_AbortStream(stream);
            *result = Pa_CloseStream(stream);
        };
        m_stream = nullptr;
        PortAudioWorker& worker = PortAudioWorker::instance();
        switch (worker.call(close, PortAudioBackend::StopLimit)) {
        case PortAudioWorker::Outcome::Done:
            return *result == paNoError ? MMSYSERR_NOERROR : PortAudioBackend::codeFor(*result);
        case PortAudioWorker::Outcome::Refused:
            // Closed once the worker is free again.
            worker.post(close);
            break;
        case PortAudioWorker::Outcome::TimedOut:
            break;
        }
        return PortAudioBackend::notAnswering();
    }

    // Audio thread (through the gate).
    void wakeGuiThread() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }

private:
    // GUI thread: reports once when the stream ended or went silent on its own.
    void checkHealth()
    {
        if (m_failureReported || !started())
            return;
        const char* reason = nullptr;
        if (m_gate->finished.load())
            reason = "the stream ended.";
        else if (nowNs() - m_gate->lastInputNs.load() > SilenceLimitNs)
            reason = "no sound has arrived for two seconds.";
        if (!reason)
            return;
        m_failureReported = true;
        m_watchdog->stop();
        postFailure(std::string("The sound input stopped: ") + reason);
    }

    std::shared_ptr<CallbackGate> m_gate;
    PaStream* m_stream = nullptr;
    bool m_aborted = true; // not started, or stopped
    int m_wakeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_watchdog = nullptr;
    bool m_failureReported = false;
};

/// Sends the process's stderr to /dev/null while it lives: ALSA and JACK
/// write every device they fail to probe there, pages of it on a machine
/// without sound, which would bury a listing.
class QuietStderr {
public:
    QuietStderr() : m_saved(::dup(STDERR_FILENO))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved;
};

// Worker thread: the PortAudio device that \a deviceId names, or paNoDevice.
PaDeviceIndex resolveDevice(UINT deviceId, int chosen)
{
    if (deviceId == WAVE_MAPPER) {
        if (chosen < 0)
            return Pa_GetDefaultInputDevice();
        return chosen < Pa_GetDeviceCount() ? chosen : paNoDevice;
    }
    // The n-th device that records.
    UINT seen = 0;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxInputChannels > 0 && seen++ == deviceId)
            return i;
    }
    return paNoDevice;
}

} // namespace

PortAudioBackend::PortAudioBackend() = default;

PortAudioBackend::~PortAudioBackend()
{
    // After every close that is queued; not waited for past the limit.
    if (m_initialised->load())
        PortAudioWorker::instance().call([] { Pa_Terminate(); }, StopLimit);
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
    if (code < PortAudioCodeBase)
        return {};
    const int paError = -static_cast<int>(code - PortAudioCodeBase);
    return Pa_GetErrorText(paError);
}

UINT PortAudioBackend::deviceCount()
{
    auto count = std::make_shared<UINT>(0);
    const auto outcome = PortAudioWorker::instance().call(
        [initialised = m_initialised, count] {
            if (!initialised->load()) {
                if (Pa_Initialize() != paNoError)
                    return;
                initialised->store(true);
            }
            for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
                const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
                if (info && info->maxInputChannels > 0)
                    ++*count;
            }
        },
        OpenLimit);
    // A sound system that does not answer has devices we cannot count: one
    // is given, so that the opening that follows says what is wrong instead
    // of "no devices".
    return outcome == PortAudioWorker::Outcome::Done ? *count : 1;
}

WaveInStream* PortAudioBackend::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                                     DWORD_PTR instance, MMRESULT& error)
{
    auto stream = std::make_unique<PortAudioStream>(callbackWindow, format, instance);
    if (!stream->prepareGuiSide()) {
        error = MMSYSERR_NOMEM;
        return nullptr;
    }
    struct Opening {
        MMRESULT error = MMSYSERR_NOERROR;
        PaStream* stream = nullptr;
    };
    auto opening = std::make_shared<Opening>();
    const auto outcome = PortAudioWorker::instance().call(
        [initialised = m_initialised, deviceId, format, opening, gate = stream->sharedGate(),
         chosen = m_inputDevice] {
            if (!initialised->load()) {
                if (const PaError e = Pa_Initialize(); e != paNoError) {
                    opening->error = codeFor(e);
                    return;
                }
                initialised->store(true);
            }
            const PaDeviceIndex device = resolveDevice(deviceId, chosen);
            if (device == paNoDevice) {
                opening->error = deviceId == WAVE_MAPPER ? codeFor(paDeviceUnavailable) : MMSYSERR_BADDEVICEID;
                return;
            }
            const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
            PaStreamParameters input{};
            input.device = device;
            input.channelCount = format.nChannels;
            input.sampleFormat = paInt16;
            // The scope works in 100 ms buffers: asking the device for large
            // periods keeps the audio threads from waking a hundred times a
            // second for nothing, which costs more than the whole buffer cycle.
            input.suggestedLatency = std::max(info ? info->defaultHighInputLatency : 0.0, 0.2);
            PaStream* opened = nullptr;
            if (const PaError e = Pa_OpenStream(&opened, &input, nullptr, format.nSamplesPerSec,
                                                framesPerCallback(format), paClipOff, &PortAudioStream::callback,
                                                gate.get());
                e != paNoError) {
                opening->error = codeFor(e);
                return;
            }
            if (const PaError e = Pa_SetStreamFinishedCallback(opened, &PortAudioStream::finished); e != paNoError) {
                Pa_CloseStream(opened);
                opening->error = codeFor(e);
                return;
            }
            opening->stream = opened;
        },
        OpenLimit,
        // The window stopped waiting: close what the late open made.
        [opening] {
            if (opening->stream)
                Pa_CloseStream(opening->stream);
        });
    if (outcome != PortAudioWorker::Outcome::Done) {
        error = notAnswering();
        return nullptr;
    }
    if (!opening->stream) {
        error = opening->error;
        return nullptr;
    }
    stream->adopt(opening->stream);
    return stream.release();
}

std::vector<InputDevice> PortAudioBackend::inputDevices(std::string* error)
{
    std::vector<InputDevice> devices;
    for (const PortAudioInput& input : listInputs(error))
        devices.push_back({std::to_string(input.index), input.name,
                           input.hostApi + ", " + std::to_string(input.channels) + " channels", input.isDefault});
    return devices;
}

void PortAudioBackend::chooseInputDevice(const std::string& id)
{
    m_inputDevice = id.empty() ? -1 : std::atoi(id.c_str());
}

std::string PortAudioBackend::chosenInputDevice() const
{
    return m_inputDevice < 0 ? std::string() : std::to_string(m_inputDevice);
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
            // PortAudio counts its initialisations: this nests inside a backend's.
            const PaError started = [] {
                QuietStderr quiet;
                return Pa_Initialize();
            }();
            if (started != paNoError) {
                listing->error = Pa_GetErrorText(started);
                return;
            }
            const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
            for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
                const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
                if (!info || info->maxInputChannels <= 0)
                    continue;
                const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
                listing->inputs.push_back({i, info->name ? info->name : "", host && host->name ? host->name : "",
                                           info->maxInputChannels, i == defaultInput});
            }
            QuietStderr quiet;
            Pa_Terminate();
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
