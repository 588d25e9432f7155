// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A measurement joined to its device: what the window's Measure button and
// the window-less run both use.

#include "response/ResponseDevice.h"
#include "response/ResponseMeasurement.h"

#include <functional>
#include <string>

/// Starts the device with the measurement's sweep, feeds the measurement
/// with the device's buffers and failures, stops the device when the
/// measurement ends and then calls the handler set with onEnd(). The time
/// comes from \a clock (seconds); poll() must be called regularly (a few
/// times a second) so that an input that stopped ends the measurement.
/// Window thread only.
class ResponseSession final : private ResponseDeviceListener
{
public:
    ResponseSession(ResponseDevice& device, std::function<double()> clock);
    ~ResponseSession() override;

    /// Starts a measurement; returns why it cannot (the settings' problem
    /// or the device's refusal), else an empty string.
    std::string start(const ResponseSettings& settings);
    /// Ends a running measurement at the user's wish.
    void stop();
    /// Ends the measurement if the input has stopped.
    void poll();

    /// \a handler is called once each time a measurement ends.
    void onEnd(std::function<void()> handler) { m_onEnd = std::move(handler); }

    bool measuring() const { return m_measurement.measuring(); }
    const ResponseMeasurement& measurement() const { return m_measurement; }

private:
    void inputBuffer(const std::int16_t* interleavedStereo, std::size_t frames) override;
    void deviceFailed(const std::string& why) override;
    void endIfOver();

    ResponseDevice& m_device;
    std::function<double()> m_clock;
    std::function<void()> m_onEnd;
    ResponseMeasurement m_measurement;
    bool m_deviceRunning = false;
};
