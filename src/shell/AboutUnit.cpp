// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AboutUnit.h"

#include "shell/FormStyle.h"
#include "shell/MainUnit.h"
#include "shell/ProgramResources.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <qdrawutil.h>

// Null until it is assigned; the constructor does not set it.
TAboutBox* AboutBox = nullptr;

namespace {

/// A panel with a lowered outer and a raised inner bevel.
class BevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The base class's painting is not called, so a frame style set on the panel would not show.
    // The second rectangle is drawn one pixel further in on each side, which keeps the two bevels
    // from covering each other.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        qDrawShadeRect(&painter, rect(), palette(), true, 1);
        qDrawShadeRect(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

// The name becomes only the object name; the visible text is set later. The label belongs to its
// parent, which deletes it.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                  Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, width, height);
    label->setAlignment(alignment);
    label->setWordWrap(true);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Ostrel"));
    // The children are placed at fixed pixel positions and no layout would move them, so the
    // window must not be resized.
    setFixedSize(300, 320);
    // A window does not take its parent's font: use the main window's.
    setFont(FormFont());

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(10, 8, 280, 270);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 64, 128, 128);
    ProgramIcon->setPixmap(ProgramPicture());

    VersionLabel = MakeLabel(Panel1, "VersionLabel", 8, 8, 265, 17, Qt::AlignHCenter | Qt::AlignTop);
    CopyrightLabel = MakeLabel(Panel1, "CopyrightLabel", 8, 30, 265, 17, Qt::AlignHCenter | Qt::AlignTop);

    Label1 = new QLabel(QStringLiteral("Disclaimer :"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The font is copied, changed and set again, which keeps its family and size. The palette
    // below is treated the same way.
    QFont underlined = Label1->font();
    underlined.setUnderline(true);
    Label1->setFont(underlined);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);
    Label1->move(144, 64);
    // Must follow the text and the font, since both decide the size.
    Label1->adjustSize();

    DisclaimerLabel = MakeLabel(Panel1, "DisclaimerLabel", 144, 82, 128, 110, Qt::AlignLeft | Qt::AlignVCenter);
    FreeWareLabel = MakeLabel(Panel1, "FreeWareLabel", 8, 197, 264, 70, Qt::AlignHCenter | Qt::AlignTop);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(114, 290, 70, 25);
    OKButton->setDefault(true);
    // Accepting closes the dialog with a result but does not by itself delete it, so the same
    // window can be shown again.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Comes last because it writes into labels that must already exist.
    FormCreate();
}

// Fills in the texts. Only the version line is written again later; the others stay as set here.
void TAboutBox::FormCreate()
{
    WriteVersionLine();
    CopyrightLabel->setText(QStringLiteral("\u00A9 The Ostrel developers"));
    DisclaimerLabel->setText(QStringLiteral(
        "This program comes with no warranty. You use it and its readings at your own risk. "
        "Never connect the inputs to mains or other high voltages."));
    FreeWareLabel->setText(QStringLiteral(
        "Ostrel is an oscilloscope for the audio band that uses the input of your sound card. "
        "It is free software under the GNU General Public License, version 3 or later: "
        "you may share and change it on its terms."));
}

void TAboutBox::WriteVersionLine()
{
    // Both values are read at the moment of the call, so a later change shows only after another
    // call.
    VersionLabel->setText(QStringLiteral("Version ") + VersionText + QStringLiteral("  (") + VersionDate
                          + QStringLiteral(")"));
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // The main window sets the version before this window exists; writing
    // the line again keeps it right for a window made before that.
    WriteVersionLine();
    // The base class still has to handle the event, as QDialog does its own work when it is shown.
    QDialog::showEvent(event);
}
