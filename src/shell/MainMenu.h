// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's menu bar: File, Input, View and Help.

#include <QObject>

class Exporter;
class InputChoice;
class QAction;
class QActionGroup;
class QMenu;
class TMainForm;

/// Fills the window's menu bar and carries out its items by calling the
/// window, the exporter and the input choice. Every menu opens with Alt and
/// its underlined letter. A child of the window.
class MainMenu : public QObject {
    Q_OBJECT
public:
    MainMenu(TMainForm& form, Exporter& exporter);

    /// The input choice the Input menu changes; without one, the menu only
    /// says that there is nothing to choose.
    void SetInputChoice(InputChoice* choice) { m_choice = choice; }

    QMenu* FileMenu = nullptr;
    QMenu* InputMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* MeasurementsAction = nullptr;
    QAction* SpectrumAction = nullptr;
    QAction* GeneratorAction = nullptr;
    QAction* DistortionAction = nullptr;
    QAction* SpectrogramAction = nullptr;
    QAction* ResponseAction = nullptr;

private:
    /// Lists the devices afresh, with the input in use checked.
    void FillInputMenu();
    void OpenSoundFile();

    TMainForm& m_form;
    InputChoice* m_choice = nullptr;
    QActionGroup* m_inputs = nullptr;
};
