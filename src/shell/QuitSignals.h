// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into an orderly close of the main
// window, so that the calibration file is written and capture stops as on
// any other close; ends a run without a window at once.

#include <string>

class QWidget;

/// How long the orderly close may take before a further signal ends the
/// program at once.
inline constexpr int QuitCloseLimitMs = 2000;

/// Installs the handlers. Called first thing in main, so that a signal
/// during start-up is kept and closes the window as soon as it exists. A
/// second signal does not cut the close short: it ends the process, as the
/// signal would without a handler, only once the close has run for
/// QuitCloseLimitMs without ending (at once if it already has). Returns
/// false, with the reason in \a error, when a handler could not be installed.
bool InstallQuitSignals(std::string& error);

/// Closes \a window on the GUI thread for every signal kept, also for one
/// that came before this call.
void CloseOnQuitSignals(QWidget* window);

/// For a run without a window: the first quit signal ends the process at
/// once, as it would without a handler (status 128 + its number), and one
/// kept before this call ends it now.
void EndAtFirstQuitSignal();
