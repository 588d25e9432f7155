// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns SIGINT and SIGTERM into an orderly close of the main window, so that
// capture stops and the calibration file is written as on any other close.

class QWidget;

/// Closes \a window on the GUI thread when the process gets SIGINT or SIGTERM.
void CloseOnQuitSignals(QWidget* window);
