// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PortAudioWaveIn.h"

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

/// An open PortAudio input stream. The audio callback copies into the queued
/// buffers and wakes the GUI thread through an eventfd; a socket notifier on
/// the GUI thread then posts the full buffers.
class PortAudioStream : public WaveInStream {
public:
    PortAudioStream(HWND callbackWindow, const WAVEFORMATEX& format)
        : WaveInStream(callbackWindow, format)
    {
    }

    ~PortAudioStream() override
    {
        m_stopping = true;
        delete m_watchdog;
        if (m_stream) {
            Pa_AbortStream(m_stream);
            Pa_CloseStream(m_stream);
        }
        delete m_notifier;
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    MMRESULT openDevice(PaDeviceIndex device)
    {
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wakeFd < 0)
            return MMSYSERR_NOMEM;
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

        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        PaStreamParameters input{};
        input.device = device;
        input.channelCount = format().nChannels;
        input.sampleFormat = paInt16;
        // The scope works in 100 ms buffers: asking the device for large
        // periods keeps the audio threads from waking a hundred times a
        // second for nothing, which costs more than the whole buffer cycle.
        input.suggestedLatency = std::max(info ? info->defaultHighInputLatency : 0.0, 0.2);
        const PaError error = Pa_OpenStream(&m_stream, &input, nullptr, format().nSamplesPerSec,
                                            framesPerCallback(format()), paClipOff,
                                            &PortAudioStream::callback, this);
        if (error != paNoError) {
            m_stream = nullptr;
            return PortAudioBackend::codeFor(error);
        }
        Pa_SetStreamFinishedCallback(m_stream, &PortAudioStream::finished);
        return MMSYSERR_NOERROR;
    }

protected:
    MMRESULT startInput() override
    {
        m_stopping = false;
        m_finished = false;
        m_failureReported = false;
        m_lastInputNs = nowNs();
        const PaError error = Pa_StartStream(m_stream);
        if (error != paNoError)
            return PortAudioBackend::codeFor(error);
        m_watchdog->start();
        return MMSYSERR_NOERROR;
    }

    MMRESULT stopInput() override
    {
        m_stopping = true;
        m_watchdog->stop();
        // Abort rather than stop: it returns as soon as the callback is out,
        // without waiting for the device's buffers to drain.
        const PaError error = Pa_AbortStream(m_stream);
        return error == paNoError ? MMSYSERR_NOERROR : PortAudioBackend::codeFor(error);
    }

    // Audio thread.
    void wakeGuiThread() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }

private:
    // GUI thread: reports once when the stream ended or went silent on its own.
    void checkHealth()
    {
        if (m_stopping || m_failureReported || !started())
            return;
        const char* reason = nullptr;
        if (m_finished || Pa_IsStreamActive(m_stream) != 1)
            reason = "the stream ended.";
        else if (nowNs() - m_lastInputNs.load() > SilenceLimitNs)
            reason = "no sound has arrived for two seconds.";
        if (!reason)
            return;
        m_failureReported = true;
        m_watchdog->stop();
        postFailure(std::string("The sound input stopped: ") + reason);
    }

    // Audio thread, when the stream ends for any reason.
    static void finished(void* userData)
    {
        auto* self = static_cast<PortAudioStream*>(userData);
        self->m_finished = true;
        if (!self->m_stopping)
            self->wakeGuiThread();
    }

    // Audio thread: copies into the queued buffers; never allocates.
    static int callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* userData)
    {
        auto* self = static_cast<PortAudioStream*>(userData);
        self->m_lastInputNs.store(nowNs(), std::memory_order_relaxed);
        if (input) {
            const std::size_t bytes = frames * self->format().nBlockAlign;
            if (self->record(static_cast<const char*>(input), bytes) > 0)
                self->wakeGuiThread();
        }
        return paContinue;
    }

    PaStream* m_stream = nullptr;
    int m_wakeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_watchdog = nullptr;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::int64_t> m_lastInputNs{0};
    bool m_failureReported = false;
};

constexpr MMRESULT PortAudioCodeBase = WAVERR_HOSTERROR_BASE;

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

} // namespace

PortAudioBackend::PortAudioBackend() = default;

PortAudioBackend::~PortAudioBackend()
{
    if (m_initialised)
        Pa_Terminate();
}

MMRESULT PortAudioBackend::codeFor(int paError)
{
    return PortAudioCodeBase + static_cast<MMRESULT>(-paError);
}

std::string PortAudioBackend::errorText(MMRESULT code) const
{
    if (code < PortAudioCodeBase)
        return {};
    const int paError = -static_cast<int>(code - PortAudioCodeBase);
    return Pa_GetErrorText(paError);
}

bool PortAudioBackend::ensureInitialised(MMRESULT& error)
{
    if (!m_initialised) {
        const PaError result = Pa_Initialize();
        if (result != paNoError) {
            error = codeFor(result);
            return false;
        }
        m_initialised = true;
    }
    return true;
}

UINT PortAudioBackend::deviceCount()
{
    MMRESULT error = MMSYSERR_NOERROR;
    if (!ensureInitialised(error))
        return 0;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    UINT inputs = 0;
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxInputChannels > 0)
            ++inputs;
    }
    return inputs;
}

WaveInStream* PortAudioBackend::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow,
                                     MMRESULT& error)
{
    if (!ensureInitialised(error))
        return nullptr;
    PaDeviceIndex device = paNoDevice;
    if (deviceId == WAVE_MAPPER) {
        if (m_inputDevice < 0)
            device = Pa_GetDefaultInputDevice();
        else if (m_inputDevice < Pa_GetDeviceCount())
            device = m_inputDevice;
    } else {
        // The n-th device that records.
        UINT seen = 0;
        for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (info && info->maxInputChannels > 0 && seen++ == deviceId) {
                device = i;
                break;
            }
        }
    }
    if (device == paNoDevice) {
        error = deviceId == WAVE_MAPPER ? codeFor(paDeviceUnavailable) : MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    auto* stream = new PortAudioStream(callbackWindow, format);
    error = stream->openDevice(device);
    if (error != MMSYSERR_NOERROR) {
        delete stream;
        return nullptr;
    }
    return stream;
}

std::vector<PortAudioInput> PortAudioBackend::inputDevices(std::string* error)
{
    std::vector<PortAudioInput> inputs;
    // PortAudio counts its initialisations: this nests inside a backend's.
    const PaError started = [] {
        QuietStderr quiet;
        return Pa_Initialize();
    }();
    if (started != paNoError) {
        if (error)
            *error = Pa_GetErrorText(started);
        return inputs;
    }
    const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels <= 0)
            continue;
        const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
        inputs.push_back({i, info->name ? info->name : "", host && host->name ? host->name : "",
                          info->maxInputChannels, i == defaultInput});
    }
    QuietStderr quiet;
    Pa_Terminate();
    return inputs;
}
