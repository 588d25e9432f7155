// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Copies the main window's controls into the plain panel record the buffer
// cycle works on, and the cycle's results back into the controls.

struct PanelState;
class TMainForm;

/// Reads every selection, position, check mark, enabled state and the
/// pointer's place over the screen into \a panel.
void ReadPanel(const TMainForm& form, PanelState& panel);

/// Writes the enabled states, captions, caption colours, zoom bar, marker
/// channel and readout texts of \a panel to the controls; texts and colours
/// only where they changed.
void WritePanel(TMainForm& form, const PanelState& panel);
