// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window writes over the screen about its sound input: that it is
// being opened, why it failed, and that input is being lost.

#include <QString>

#include <cstdint>

/// The text over the screen, as plain data. Failures add up until the next
/// live buffer; lost input shows from the buffer that reveals it until a
/// second of input has passed without more, in buffers of any length.
class InputNotice {
public:
    /// The line shown about lost input.
    static const QString OverrunText;
    /// The line shown while a lost input is tried again.
    static const QString RetryingText;
    /// Frames of live input without new lost input before the overrun line
    /// goes: a second at 44.1 kHz, ten buffers of 100 ms.
    static constexpr std::int64_t OverrunFrames = 44100;

    /// The input is being opened: that line alone.
    void Opening();
    /// A device was opened: its count of lost input starts from 0 and the
    /// warnings about the one before go, as does a refused input.
    void DeviceOpened()
    {
        m_lostSeen = 0;
        m_warnings.clear();
        m_refusal.clear();
    }
    /// A failure of the input, after those since the last live buffer.
    void AddFailure(const QString& text);
    /// Forgets the failures, as a new attempt to open the input begins.
    void ClearFailures() { m_lines.clear(); }
    /// Whether the lost input is being tried again: a line says so.
    void Retrying(bool retrying) { m_retrying = retrying; }
    /// A warning about input that goes on: shown until the next device is
    /// opened.
    void AddWarning(const QString& text);
    /// Another input was asked for and refused while the one before goes
    /// on: shown, in place of any refusal before it, until the next device
    /// is opened.
    void Refused(const QString& text) { m_refusal = text; }
    /// A live buffer of \a frames arrived, with \a lostSoFar the input lost
    /// since the device was opened (a smaller value: a new opening).
    void LiveBuffer(std::uint64_t lostSoFar, std::int32_t frames);

    /// Everything to show, one item a line; empty when nothing is to be said.
    QString Text() const;

private:
    QString m_lines;
    QString m_warnings;
    QString m_refusal;
    bool m_retrying = false;
    std::uint64_t m_lostSeen = 0;
    std::int64_t m_framesSinceLoss = OverrunFrames;
};
