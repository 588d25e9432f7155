// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ProgramResources.h"

#include <QString>

// Supplies the built-in pictures, registering the resources before any of them is loaded. The
// static initialiser runs its body once, however often it is called.
void RegisterProgramResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(ostrel);
        return true;
    }();
    (void)registered;
}

QPixmap ProgramPicture()
{
    RegisterProgramResources();
    return QPixmap(QStringLiteral(":/ostrel.png"));
}

QIcon HelpIcon()
{
    // The first name the theme has wins; the built-in files are used only when both are missing.
    for (const char* name : {"help-contents", "help-browser"}) {
        if (QIcon::hasThemeIcon(QLatin1String(name)))
            return QIcon::fromTheme(QLatin1String(name));
    }
    RegisterProgramResources();
    QIcon ours;
    ours.addFile(QStringLiteral(":/help.png"));
    ours.addFile(QStringLiteral(":/help@2x.png"));
    return ours;
}
