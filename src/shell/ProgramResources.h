// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures built into the program.

#include <QIcon>
#include <QPixmap>

/// Makes the built-in resources (":/...") available. The resource file
/// lives in a static library, whose registration the linker would drop
/// unless something calls it; calling it again does nothing.
void RegisterProgramResources();

/// The program's picture, 128 x 128 pixels: the About window shows it and
/// the main block makes it the windows' icon.
QPixmap ProgramPicture();

/// The help glyph: the desktop theme's help icon, or ours where there is
/// none (the classic style's own fallback is a picture of four arrows).
QIcon HelpIcon();
