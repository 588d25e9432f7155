// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests that need a Qt application: widgets run on the
// offscreen platform unless the environment names a display.

#include "shell/RadioGroup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ApplyClassicStyle(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
