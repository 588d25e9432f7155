// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedWaveIn.h"

#include <algorithm>
#include <cstring>

// Stands in for the sound card's capture side, with at most one stream open at a time. open()
// registers the new stream in m_stream, and deliver(), fail() and overflow() act on the device
// through that pointer. The stream's destructor clears it, which lets open() succeed again and
// means the owner must outlive the stream.
class ScriptedStream : public WaveInStream {
public:
    ScriptedStream(ScriptedWaveIn& owner, HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance)
        : WaveInStream(callbackWindow, format, instance), m_owner(owner)
    {
    }
    ~ScriptedStream() override
    {
        if (m_owner.m_stream == this)
            m_owner.m_stream = nullptr;
    }

protected:
    MMRESULT startInput() override { return MMSYSERR_NOERROR; }
    MMRESULT stopInput() override { return MMSYSERR_NOERROR; }

private:
    ScriptedWaveIn& m_owner;
};

ScriptedWaveIn::ScriptedWaveIn() = default;

ScriptedWaveIn::~ScriptedWaveIn() = default;

void ScriptedWaveIn::failOperation(const std::string& operation, MMRESULT code, int skip, int times)
{
    m_rules.push_back({operation, code, skip, times});
}

MMRESULT ScriptedWaveIn::intercept(const char* operation)
{
    if (m_logCalls)
        m_calls.emplace_back(operation);
    // Rules are tried in the order they were added, and the first one ready to fail decides,
    // leaving the counts of later rules untouched. With skip 1 and times 2, a lone rule lets call
    // 1 pass, fails calls 2 and 3, then lets the rest pass.
    for (Rule& rule : m_rules) {
        if (rule.operation != operation)
            continue;
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        if (rule.times == 0)
            continue;
        // A negative times is never counted down, so that rule goes on failing.
        if (rule.times > 0)
            --rule.times;
        return rule.code;
    }
    return MMSYSERR_NOERROR;
}

UINT ScriptedWaveIn::deviceCount()
{
    return m_devices;
}

WaveInStream* ScriptedWaveIn::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                                   MMRESULT& error)
{
    if (m_devices == 0) {
        error = MMSYSERR_NODRIVER;
        return nullptr;
    }
    // WAVE_MAPPER is the largest UINT, so the range check alone would refuse it.
    if (deviceId != WAVE_MAPPER && deviceId >= m_devices) {
        error = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    if (m_stream) {
        error = MMSYSERR_ALLOCATED;
        return nullptr;
    }
    m_stream = new ScriptedStream(*this, callbackWindow, format, instance);
    return m_stream;
}

bool ScriptedWaveIn::deliver(std::span<const std::int16_t> samples)
{
    if (!m_stream || !m_stream->started())
        return false;
    const std::size_t room = m_stream->frontRoom();
    if (room == 0)
        return false;
    // Room is in bytes. With room for 8 bytes and three samples, 6 bytes are copied and 2 stay
    // zero; samples beyond the room are dropped.
    m_scratch.assign(room, 0);
    std::memcpy(m_scratch.data(), samples.data(), std::min(room, samples.size_bytes()));
    m_stream->record(m_scratch.data(), room);
    m_stream->postFullBuffers();
    return true;
}

std::vector<InputDevice> ScriptedWaveIn::inputDevices(std::string*)
{
    return m_inputDevices;
}

bool ScriptedWaveIn::fail(const std::string& text)
{
    if (!m_stream)
        return false;
    m_stream->postFailure(text);
    return true;
}

bool ScriptedWaveIn::overflow()
{
    if (!m_stream)
        return false;
    m_stream->noteDeviceOverflow();
    return true;
}

std::size_t ScriptedWaveIn::queuedCount() const
{
    return m_stream ? m_stream->queuedCount() : 0;
}

bool ScriptedWaveIn::isStarted() const
{
    return m_stream && m_stream->started();
}
