// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --response: one frequency response measured without a window.

struct CommandLine;

/// Carries out --response of \a options: plays the sweep on the output
/// chosen, records the input chosen, and prints the response as CSV and
/// returns 0, or prints why not and returns 2. Runs Qt's event loop of an
/// application object of its own; none may exist before.
int RunResponse(const CommandLine& options);
