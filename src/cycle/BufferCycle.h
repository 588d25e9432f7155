#pragma once
// The buffer cycle: everything that happens once per full recording buffer,
// from reading the settings to the readouts.

#include "cycle/CycleState.h"
#include "cycle/PanelState.h"

class RasterCanvas;

/// What the cycle needs from the window that owns it.
class CycleHooks {
public:
    virtual ~CycleHooks() = default;
    /// Sets the controls' enabled states for this cycle (may clear TrigArmed).
    virtual void UpdateControls(const CycleState& state, PanelState& panel) = 0;
    /// Takes a pending calibration measurement on the raw buffer.
    virtual void MeasureCalibration(const CycleState& state) = 0;
    /// Counts the processed buffer and queues the recorder's next one.
    virtual void HandBackBuffer() = 0;
    /// Rewrites the cursor, marker and measurement readouts.
    virtual void UpdateReadouts(const CycleState& state, PanelState& panel) = 0;
    /// Shows the screen at once (after a sweep is drawn).
    virtual void Repaint() = 0;
    /// The screen was cleared; show it when convenient.
    virtual void ScreenCleared() = 0;
};

/// Runs buffer cycles on \a screen for the owner \a hooks.
class BufferCycle {
public:
    BufferCycle(RasterCanvas& screen, CycleHooks& hooks) : m_screen(screen), m_hooks(hooks) {}

    /// One cycle. \a samples is the full buffer (interleaved 16-bit), or
    /// nullptr when the window holds no recorder: then only the settings are
    /// decoded and the readouts rewritten.
    void Run(PanelState& panel, const std::int16_t* samples);

    /// The working record of the last cycle, as it ended.
    const CycleState& LastState() const { return m_last; }

private:
    void DecodeSettings(CycleState& state, PanelState& panel);
    void ProcessBuffer(CycleState& state, PanelState& panel, const std::int16_t* samples);
    void Clear(const PanelState& panel);

    RasterCanvas& m_screen;
    CycleHooks& m_hooks;
    CycleState m_last;
};
