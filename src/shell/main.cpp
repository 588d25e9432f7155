// The program's main block: the three windows, then the event loop.

#include "calibration/CalUnit.h"
#include "shell/AboutUnit.h"
#include "shell/MainUnit.h"
#include "shell/QuitSignals.h"
#include "shell/RadioGroup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    ApplyClassicStyle(argc, argv);
    QApplication::setWindowIcon(ProgramPicture());

    TMainForm mainForm;
    MainForm = &mainForm;
    TAboutBox aboutBox(&mainForm);
    AboutBox = &aboutBox;
    TCalForm calForm(&mainForm);
    CalForm = &calForm;

    CloseOnQuitSignals(&mainForm);
    mainForm.show();
    const int status = QApplication::exec();
    CalForm = nullptr;
    AboutBox = nullptr;
    return status;
}
