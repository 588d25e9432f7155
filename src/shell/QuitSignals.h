// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into an orderly close of the main
// window, so that the calibration file is written and capture stops as on
// any other close.

#include <string>

class QWidget;

/// Installs the handlers. Called first thing in main, so that a signal
/// during start-up is kept and closes the window as soon as it exists. A
/// second signal while the close is under way ends the process at once.
/// Returns false, with the reason in \a error, when a handler could not be
/// installed.
bool InstallQuitSignals(std::string& error);

/// Closes \a window on the GUI thread for every signal kept, also for one
/// that came before this call.
void CloseOnQuitSignals(QWidget* window);
