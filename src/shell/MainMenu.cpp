// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/MainMenu.h"

#include "shell/AnalysisWindows.h"
#include "shell/Exporter.h"
#include "shell/FastRefresh.h"
#include "shell/GeneratorOutput.h"
#include "shell/InputChoice.h"
#include "shell/InputRecording.h"
#include "shell/MainUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>

// Fills the window's menu bar once and connects its items to the objects that do the work. The
// form's menu bar, recording, analysis, generator and refresh objects must therefore exist before
// this one is made. The Input menu is the exception: it is rebuilt from m_choice whenever it is
// about to open. Its items do not switch the input by themselves but give the form's ChangeInput a
// function that does so and returns an empty text or the reason for a refusal.
MainMenu::MainMenu(TMainForm& form, Exporter& exporter) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("MainMenu"));
    QMenuBar* bar = form.MenuBar;

    FileMenu = bar->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->addAction(QStringLiteral("&Open sound file\u2026"), this, &MainMenu::OpenSoundFile);
    // The action belongs to the recording object, which changes its text and check mark itself;
    // the menu only shows it.
    FileMenu->addAction(form.RecordInput->Action());
    FileMenu->addSeparator();
    FileMenu->addAction(QStringLiteral("&Save picture\u2026"), QKeySequence(QStringLiteral("Ctrl+S")), &exporter,
                        &Exporter::SaveScreenAs);
    FileMenu->addAction(QStringLiteral("Save sweep as &CSV\u2026"), QKeySequence(QStringLiteral("Ctrl+E")), &exporter,
                        &Exporter::SaveSweepAs);
    FileMenu->addAction(QStringLiteral("Cop&y picture"), QKeySequence(QStringLiteral("Ctrl+C")), &exporter,
                        &Exporter::CopyScreen);
    FileMenu->addSeparator();
    // Ends like the close box: the calibration file is written.
    FileMenu->addAction(QStringLiteral("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), &form, &QWidget::close);

    InputMenu = bar->addMenu(QStringLiteral("&Input"));
    InputMenu->setObjectName(QStringLiteral("InputMenu"));
    m_inputs = new QActionGroup(this);
    // At most one input carries the check mark, as only one is in use at a time.
    m_inputs->setExclusive(true);
    // Read afresh each time: a device plugged in meanwhile appears.
    connect(InputMenu, &QMenu::aboutToShow, this, &MainMenu::FillInputMenu);
    // Filled once now as well, so that the menu has its items before it is first opened. Without
    // an m_choice that is the placeholder alone.
    FillInputMenu();

    ViewMenu = bar->addMenu(QStringLiteral("&View"));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    MeasurementsAction = ViewMenu->addAction(QStringLiteral("&Measurements"), QKeySequence(Qt::Key_F4),
                                             form.Analysis, &AnalysisWindows::ShowMeasurements);
    SpectrumAction = ViewMenu->addAction(QStringLiteral("&Spectrum"), QKeySequence(Qt::Key_F5), form.Analysis,
                                         &AnalysisWindows::ShowSpectrum);
    GeneratorAction = ViewMenu->addAction(QStringLiteral("Ge&nerator"), QKeySequence(Qt::Key_F6), form.Generator,
                                          &GeneratorOutput::ShowWindow);
    DistortionAction = ViewMenu->addAction(QStringLiteral("&Distortion"), QKeySequence(Qt::Key_F7), form.Analysis,
                                           &AnalysisWindows::ShowDistortion);
    ResponseAction = ViewMenu->addAction(QStringLiteral("&Frequency response"), QKeySequence(Qt::Key_F8),
                                         form.Analysis, &AnalysisWindows::ShowResponse);
    SpectrogramAction = ViewMenu->addAction(QStringLiteral("Spectro&gram"), QKeySequence(Qt::Key_F9), form.Analysis,
                                            &AnalysisWindows::ShowSpectrogram);
    // The screen's refresh.
    ViewMenu->addSeparator();
    // Like the recording item, this action is owned elsewhere and only shown here.
    ViewMenu->addAction(form.Refresh->Action());

    HelpMenu = bar->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addAction(QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1), &form, &TMainForm::HelpBtnClick);
    HelpMenu->addAction(QStringLiteral("&About"), &form, &TMainForm::AboutButtonClick);
}

void MainMenu::FillInputMenu()
{
    // Clearing deletes the actions the menu owns, together with their connections, so every item
    // below is made anew. The group is emptied too, so that nothing from the last filling takes
    // part in the exclusive choice.
    InputMenu->clear();
    for (QAction* action : m_inputs->actions())
        m_inputs->removeAction(action);
    if (!m_choice) {
        InputMenu->addAction(QStringLiteral("(no other input)"))->setEnabled(false);
        return;
    }
    // Connected to triggered, which only a user's choice emits. Setting the check mark while the
    // menu is being filled therefore does not change the input.
    const auto add = [this](const QString& text, bool checked, auto choose) {
        QAction* action = InputMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        m_inputs->addAction(action);
        connect(action, &QAction::triggered, this, choose);
        return action;
    };
    const bool onDevice = m_choice->Current() == InputChoice::Kind::Device;
    // This may still name a device while a file or the signal is in use, since neither of those
    // changes clears it. The marks below therefore need onDevice as well; an empty id stands for
    // the default.
    const std::string current = m_choice->CurrentDevice();
    add(QStringLiteral("&Default input"), onDevice && current.empty(), [this] {
        // The change is passed as a function because the window has to stop its recorder before it
        // and open it again afterwards. Choosing a device reports no refusal here, hence the empty
        // text.
        m_form.ChangeInput([this] {
            m_choice->UseDevice({});
            return QString();
        });
    });
    std::string error;
    for (const InputDevice& device : m_choice->Devices(&error)) {
        // "&" in a device's name is no mnemonic.
        QString text = QString::fromStdString(device.name).replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The id is copied into both functions: the list of devices is gone after this loop, long
        // before the user picks an item.
        add(text, onDevice && device.id == current, [this, id = device.id] {
            m_form.ChangeInput([this, id] {
                m_choice->UseDevice(id);
                return QString();
            });
        });
    }
    // The error was filled in when the list was read, before the loop. Devices that were found
    // stay in the menu, with this disabled line below them.
    if (!error.empty())
        InputMenu->addAction(QStringLiteral("(devices not listed: %1)").arg(QString::fromStdString(error)))
            ->setEnabled(false);
    InputMenu->addSeparator();
    add(QStringLiteral("Built-in &test signal"), m_choice->IsDemo(), [this] {
        m_form.ChangeInput([this] {
            m_choice->UseDemo();
            return QString();
        });
    });
    QString fileText = QStringLiteral("Sound &file\u2026");
    // Only the last part of the path is shown. For /music/a&b.wav the text holds a&&b.wav, which
    // the menu displays as a&b.wav.
    if (m_choice->Current() == InputChoice::Kind::File)
        fileText = QStringLiteral("Sound &file: %1\u2026")
                       .arg(QFile::decodeName(QByteArray::fromStdString(m_choice->CurrentFile())).section(QLatin1Char('/'), -1)
                                .replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Choosing this item asks for a file even when one is already playing. If the dialog is
    // cancelled or the file refused, the next filling sets the marks from m_choice again.
    add(fileText, m_choice->Current() == InputChoice::Kind::File, [this] { OpenSoundFile(); });
}

void MainMenu::OpenSoundFile()
{
    // The File menu offers this item even when there is no input to choose, and then it does
    // nothing.
    if (!m_choice)
        return;
    const QString path = QFileDialog::getOpenFileName(
        &m_form, QStringLiteral("Open sound file"), WorkingFolderForFileWindows(),
        QStringLiteral("Sound files (*.wav *.flac *.ogg *.oga *.aiff *.aif *.au *.caf *.w64 *.mp3);;All files (*)"));
    if (path.isEmpty())
        return;
    // The name is passed as the bytes the file system uses and copied into the function. UseFile's
    // reason for a refusal goes back to ChangeInput, and the input before it stays installed.
    m_form.ChangeInput([this, name = QFile::encodeName(path).toStdString()] { return m_choice->UseFile(name); });
}
