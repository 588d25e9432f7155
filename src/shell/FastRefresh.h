// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// View > Fast refresh: the screen redrawn after every 20 ms of input instead
// of every 100 ms buffer.

#include "cycle/FastCycle.h"

#include <QObject>

#include <cstdint>
#include <span>

class QAction;
class RasterCanvas;
class TMainForm;
struct PanelState;

/// The refresh of the window's screen. Off (the start), the recorder
/// delivers 100 ms buffers and the buffer cycle runs on each. On, it
/// delivers pieces of 20 ms into a window of the newest 100 ms (FastCycle)
/// and a cycle runs on the window after each piece; everything fed per
/// buffer (the analysis windows, the recording to a file) gets each piece,
/// so each frame once. Switching reopens the input as an input change
/// does; the panel keeps its settings. A child of the window.
class FastRefresh : public QObject {
    Q_OBJECT
public:
    /// Recording buffers while on: as many as the recorder holds (a cycle
    /// may then be late by seven pieces, 140 ms, before input is lost).
    static constexpr std::int32_t PieceBuffers = 8;
    /// Recording buffers while off, as ever.
    static constexpr std::int32_t BufferCount = 4;

    explicit FastRefresh(TMainForm& form);

    /// The View menu's checkable item "Fast refresh".
    QAction* Action() const { return m_action; }
    bool On() const { return m_on; }
    /// Switches the fast refresh on or off; an input that is open is
    /// reopened in the new mode, and the screen cleared at the next cycle.
    void SetOn(bool on);

    /// Bytes of one recording buffer for 100 ms buffers of \a bufferBytes.
    std::int32_t RecorderBytes(std::int32_t bufferBytes) const;
    /// Number of recording buffers.
    std::int32_t RecorderCount() const { return m_on ? PieceBuffers : BufferCount; }

    /// The input was opened: nothing received yet.
    void Opened() { m_cycle.Restart(); }
    /// A live buffer \a samples (a piece, while on) arrived. Returns what the
    /// calibration measures: the buffer when off; when on, the window of the
    /// newest 100 ms once that much has been received, else nothing.
    std::span<const std::int16_t> Received(std::span<const std::int16_t> samples);
    /// The cycle after Received (\a samples empty: a buffer of a recorder
    /// that is gone): the buffer cycle when off, the fast cycle when on.
    CycleResult Cycle(PanelState& panel, std::span<const std::int16_t> samples, double calFactor,
                      RasterCanvas& screen);

private:
    TMainForm& m_form;
    QAction* m_action;
    bool m_on = false;
    FastCycle m_cycle;
};
