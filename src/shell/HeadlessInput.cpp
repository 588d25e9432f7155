// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HeadlessInput.h"

#include "capture/UWavein.h"
#include "capture/WaveInBackend.h"
#include "cycle/CycleGlobals.h"
#include "shell/LiveInputListener.h"

#include <span>

// Runs a TWaveIn that reports to this object and passes its sound on to m_listener. The start
// method makes the recorder, fills in the format before opening it and then starts it; after that,
// buffers and failures arrive as Qt events in customEvent, which drops those of another recorder
// instance.
HeadlessInput::HeadlessInput(LiveInputListener& listener) : m_listener(listener) {}

HeadlessInput::~HeadlessInput()
{
    if (m_waveIn)
        m_waveIn->Stop();
}

std::string HeadlessInput::start()
{
    m_waveIn = std::make_unique<TWaveIn>(this, BufferSize, 4);
    if (!m_waveIn->LastError.empty())
        return m_waveIn->LastError;
    WAVEFORMATEX* format = m_waveIn->Format;
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = 2;
    format->nSamplesPerSec = static_cast<DWORD>(SampleRate);
    format->wBitsPerSample = 16;
    // Two channels of 2 bytes make 4 bytes a frame, so 44100 frames a second are 176400 bytes.
    format->nBlockAlign = 4;
    format->nAvgBytesPerSec = 4 * static_cast<DWORD>(SampleRate);
    m_waveIn->Open();
    if (!m_waveIn->LastError.empty())
        return m_waveIn->LastError;
    if (!m_waveIn->Start())
        return m_waveIn->LastError.empty() ? "The sound input did not start." : m_waveIn->LastError;
    m_waveIn->OnError = [this](const std::string& text) { m_listener.inputInterrupted(text); };
    return {};
}

void HeadlessInput::customEvent(QEvent* event)
{
    if (event->type() == WimDataEvent::EventType) {
        const auto* data = static_cast<WimDataEvent*>(event);
        if (!m_waveIn || data->instance() != m_waveIn->Instance || !m_waveIn->Recording)
            return;
        const WAVEHDR* header = data->header();
        if (header && header->lpData && header->dwBytesRecorded > 0) {
            // The length counts samples of both channels: 17640 bytes are 8820 samples, or 4410
            // frames.
            m_listener.liveBuffer({reinterpret_cast<const std::int16_t*>(header->lpData),
                                   static_cast<std::size_t>(header->dwBytesRecorded / 2)},
                                  m_waveIn->LostInputCount());
        }
        m_waveIn->BuffersDone += 1;
        // Done after liveBuffer has returned, because the listener was given a view of the
        // recorder's own memory.
        m_waveIn->AddNextBuffer();
    } else if (event->type() == WimErrorEvent::EventType) {
        const auto* failure = static_cast<WimErrorEvent*>(event);
        if (m_waveIn && failure->instance() == m_waveIn->Instance && !failure->lasting())
            m_listener.inputInterrupted(failure->text());
    } else {
        QObject::customEvent(event);
    }
}
