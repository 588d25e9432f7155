#pragma once
// The About window: version, the maker's notice, a disclaimer and the terms
// of use.

#include <QDialog>

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

/// The About window, created by the main block after the main window.
extern TAboutBox* AboutBox;
