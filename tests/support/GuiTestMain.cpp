// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests of plain code that needs a Qt application for
// fonts or posted events: the offscreen platform unless the environment
// names another.

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
