// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds the main window's controls at their places, with their captions,
// items and start values, each named after its role.

class TMainForm;

/// Creates every control of \a form and stores it in the form's members.
void BuildMainPanel(TMainForm& form);
