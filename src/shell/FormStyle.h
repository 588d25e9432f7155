// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program's windows share in building their controls: the font and
// the placing of a named control at a fixed position.

#include <QFont>
#include <QString>

/// The windows' font: Verdana (or the nearest face) 11 pixels high.
inline QFont FormFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    return font;
}

/// Names \a widget (its objectName) and places it at left, top in its parent
/// with the given size.
template <typename T>
T* Place(T* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}
