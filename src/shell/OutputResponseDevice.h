// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frequency-response measurement's device in the program: the sweep
// on the sound output, the answer from the scope's input.

#include "response/ResponseDevice.h"
#include "shell/LiveInputListener.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OutputStream;

/// Plays the sweep on an output stream it opens for each measurement and
/// hands the listener the input buffers it is given (as a
/// LiveInputListener). The stream is opened and started once the input is
/// seen to keep up (two buffers in a row without a loss between them); from
/// the first buffer after that on, a loss fails the measurement, as do an
/// output that cannot be opened or started, fails or runs dry, and an input
/// that fails or is replaced. Window thread only.
class OutputResponseDevice final : public ResponseDevice, public LiveInputListener
{
public:
    /// Opens a stopped output stream, or returns nullptr and says why in \a error.
    using OpenOutput = std::function<std::unique_ptr<OutputStream>(std::string& error)>;
    /// Asks to have the output for a measurement: an empty string, or why
    /// not. Given back through the second function after the measurement.
    using ClaimOutput = std::function<std::string()>;
    using ReleaseOutput = std::function<void()>;

    /// The sound the output keeps queued: generous, since the measurement
    /// finds and removes the delay, and a stream that runs dry cuts the sweep.
    static constexpr std::chrono::milliseconds Latency{400};

    explicit OutputResponseDevice(OpenOutput open);
    ~OutputResponseDevice() override;

    /// What is asked before each measurement and told after it (by default
    /// nothing): another user of the output, such as the generator, may
    /// pause or refuse.
    void setOutputClaim(ClaimOutput claim, ReleaseOutput release);

    std::string start(SoundSource& source, ResponseDeviceListener& listener) override;
    void stop() override;

    void liveBuffer(std::span<const std::int16_t> interleavedStereo, std::uint64_t lostInput) override;
    void inputInterrupted(const std::string& why) override;

    /// Ends a running measurement with \a why: something else took the
    /// output or the input.
    void interrupt(const std::string& why);

    /// Between a start() that worked and stop().
    bool running() const { return m_listener != nullptr; }

private:
    /// Opens the output and starts the sweep on it; empty, or why not.
    std::string play();
    void outputChanged();
    void fail(const std::string& why);

    OpenOutput m_open;
    ClaimOutput m_claim;
    ReleaseOutput m_release;
    std::unique_ptr<OutputStream> m_stream;
    std::unique_ptr<OutputStream> m_retired; // stopped, closed at the next start
    bool m_notifying = false;                // inside the stream's change callback
    SoundSource* m_source = nullptr;
    ResponseDeviceListener* m_listener = nullptr;
    enum class Phase { WaitingForInput, Started, Playing };
    Phase m_phase = Phase::WaitingForInput;
    std::optional<std::uint64_t> m_lostBefore; // the input's losses at the last buffer
    std::uint64_t m_underrunsAtStart = 0;
    bool m_claimed = false;
};
