// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About window: version, the maker's notice, a disclaimer and the terms
// of use.

#include <QDialog>
#include <QPixmap>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* DisclaimerLabel = nullptr;
    QLabel* FreeWareLabel = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void WriteVersionLine();
};

/// The About window, created by the main block after the main window.
extern TAboutBox* AboutBox;
