// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/PanelBinding.h"

#include "cycle/PanelState.h"
#include "shell/CheckBox.h"
#include "shell/ImageControl.h"
#include "shell/MainUnit.h"
#include "shell/RadioGroup.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <string>

namespace {

// Moves the state of the main window's controls into a plain record and back again. ReadPanel
// takes a snapshot of selections, positions, check marks, enabled flags and the pointer;
// WritePanel puts back the enabled flags, the marker selection and the display results. The small
// setters compare with what the control already shows and touch it only on a difference, so
// repeated writes of the same values cost little. The two functions must cover the same enabled
// flags: one that is written but not read would overwrite the control with whatever the record
// held.
void setText(QLabel* label, const std::string& text)
{
    // The bytes are taken as Latin-1, one character each, so byte 0xB5 shows as a micro sign while
    // UTF-8 text would come out as two wrong characters. The view only borrows the string; the
    // QString made from it below is the copy the label keeps.
    const QLatin1StringView view(text.data(), static_cast<qsizetype>(text.size()));
    if (label->text() != view)
        label->setText(QString(view));
}

void setTitle(TRadioGroup* group, const char* title)
{
    const QLatin1StringView view(title);
    if (group->title() != view)
        group->setTitle(QString(view));
}

void setTextColor(QLabel* label, Rgb color)
{
    // fromRgb ignores any alpha in the value, so the colour compared and set is opaque.
    const QColor wanted = QColor::fromRgb(color);
    if (label->palette().color(QPalette::WindowText) == wanted)
        return;
    QPalette palette = label->palette();
    // Without a colour group this sets the active, inactive and disabled colours alike, so a
    // disabled label keeps its colour.
    palette.setColor(QPalette::WindowText, wanted);
    label->setPalette(palette);
}

} // namespace

void ReadPanel(const TMainForm& f, PanelState& p)
{
    p.View = f.View->ItemIndex();
    p.TriggerSource = f.TriggerSource->ItemIndex();
    p.TriggerSlope = f.TriggerSlope->ItemIndex();
    p.TriggerMode = f.TriggerMode->ItemIndex();
    p.TriggerPos = f.TriggerPos->ItemIndex();
    p.TimeDivGroup = f.TimeDivGroup->ItemIndex();
    p.VoltDivCh1Group = f.VoltDivCh1Group->ItemIndex();
    p.VoltDivCh2Group = f.VoltDivCh2Group->ItemIndex();
    p.MarkerGroup = f.MarkerGroup->ItemIndex();
    p.TrigScrollBar = f.TrigScrollBar->value();
    p.Ch1ScrollBar = f.Ch1ScrollBar->value();
    p.Ch2ScrollBar = f.Ch2ScrollBar->value();
    p.ZoomScrollBar = f.ZoomScrollBar->value();
    p.ZoomBox = f.ZoomBox->isChecked();
    p.Ch1GroundBox = f.Ch1GroundBox->isChecked();
    p.Ch2GroundBox = f.Ch2GroundBox->isChecked();
    p.OverwriteBox = f.OverwriteBox->isChecked();
    p.FreezeBox = f.FreezeBox->isChecked();
    p.ColorBox = f.ColorBox->isChecked();
    p.ShowTriggerBox = f.ShowTriggerBox->isChecked();

    // Read along with the values because WritePanel writes every one of these flags back: a flag
    // nobody changes in between returns to its control as it was.
    PanelEnabled& e = p.enabled;
    e.View = f.View->isEnabled();
    e.VoltDivCh1Group = f.VoltDivCh1Group->isEnabled();
    e.VoltDivCh2Group = f.VoltDivCh2Group->isEnabled();
    e.TriggerSource = f.TriggerSource->isEnabled();
    e.TriggerSlope = f.TriggerSlope->isEnabled();
    e.TriggerMode = f.TriggerMode->isEnabled();
    e.TriggerPos = f.TriggerPos->isEnabled();
    e.TriggerButton = f.TriggerButton->isEnabled();
    e.TriggerLabel = f.TriggerLabel->isEnabled();
    e.TrigScrollBar = f.TrigScrollBar->isEnabled();
    e.ShowTriggerBox = f.ShowTriggerBox->isEnabled();
    e.OverwriteBox = f.OverwriteBox->isEnabled();
    e.FreezeBox = f.FreezeBox->isEnabled();
    e.ColorBox = f.ColorBox->isEnabled();
    e.Ch1ScrollBar = f.Ch1ScrollBar->isEnabled();
    e.Ch2ScrollBar = f.Ch2ScrollBar->isEnabled();
    e.TimeDivGroup = f.TimeDivGroup->isEnabled();
    e.ZoomBox = f.ZoomBox->isEnabled();
    e.Ch1GroundBox = f.Ch1GroundBox->isEnabled();
    e.Ch2GroundBox = f.Ch2GroundBox->isEnabled();
    e.MarkerGroup = f.MarkerGroup->isEnabled();
    e.MarkerButton = f.MarkerButton->isEnabled();

    // The pointer in the overlay's own pixels: the same test under any frame.
    const QPoint pointer = f.MarkerImage->mapFromGlobal(QCursor::pos());
    // Not clamped to the image: with its corner at (100, 50) on the desktop and the pointer at
    // (90, 70), this stores (-10, 20). Readers of the record must check the range themselves.
    p.PointerX = pointer.x();
    p.PointerY = pointer.y();
}

void WritePanel(TMainForm& f, const PanelState& p)
{
    const PanelEnabled& e = p.enabled;
    f.View->setEnabled(e.View);
    f.VoltDivCh1Group->setEnabled(e.VoltDivCh1Group);
    f.VoltDivCh2Group->setEnabled(e.VoltDivCh2Group);
    f.TriggerSource->setEnabled(e.TriggerSource);
    f.TriggerSlope->setEnabled(e.TriggerSlope);
    f.TriggerMode->setEnabled(e.TriggerMode);
    f.TriggerPos->setEnabled(e.TriggerPos);
    f.TriggerButton->setEnabled(e.TriggerButton);
    f.TriggerLabel->setEnabled(e.TriggerLabel);
    f.TrigScrollBar->setEnabled(e.TrigScrollBar);
    f.ShowTriggerBox->setEnabled(e.ShowTriggerBox);
    f.OverwriteBox->setEnabled(e.OverwriteBox);
    f.FreezeBox->setEnabled(e.FreezeBox);
    f.ColorBox->setEnabled(e.ColorBox);
    f.Ch1ScrollBar->setEnabled(e.Ch1ScrollBar);
    f.Ch2ScrollBar->setEnabled(e.Ch2ScrollBar);
    f.TimeDivGroup->setEnabled(e.TimeDivGroup);
    f.ZoomBox->setEnabled(e.ZoomBox);
    f.Ch1GroundBox->setEnabled(e.Ch1GroundBox);
    f.Ch2GroundBox->setEnabled(e.Ch2GroundBox);
    f.MarkerGroup->setEnabled(e.MarkerGroup);
    f.MarkerButton->setEnabled(e.MarkerButton);

    // The only selection written back. The other groups, the scroll bar positions and the check
    // boxes are left as the user set them, so changing those fields in the record has no effect on
    // the window.
    f.MarkerGroup->setItemIndex(p.MarkerGroup);
    setTitle(f.VoltDivCh1Group, p.VoltDivCh1Caption);
    setTitle(f.VoltDivCh2Group, p.VoltDivCh2Caption);
    // Asks about visibility relative to the form, so the comparison also holds while the form
    // itself is hidden.
    if (f.ZoomScrollBar->isVisibleTo(&f) != p.ZoomScrollBarVisible)
        f.ZoomScrollBar->setVisible(p.ZoomScrollBarVisible);
    setTextColor(f.Ch1Label, p.Ch1LabelColor);
    setTextColor(f.Ch2Label, p.Ch2LabelColor);
    setTextColor(f.TrigLabel, p.TrigLabelColor);

    const PanelReadouts& r = p.readouts;
    setText(f.CursorLabel, r.CursorLabel);
    setText(f.Marker1Label, r.Marker1Label);
    setText(f.Marker2Label, r.Marker2Label);
    setText(f.MarkerDifLabel, r.MarkerDifLabel);
    setText(f.V1Label, r.V1Label);
    setText(f.V2Label, r.V2Label);
    setText(f.V1MaxLabel, r.V1MaxLabel);
    setText(f.V1MinLabel, r.V1MinLabel);
    setText(f.V1ppLabel, r.V1ppLabel);
    setText(f.V2MaxLabel, r.V2MaxLabel);
    setText(f.V2MinLabel, r.V2MinLabel);
    setText(f.V2ppLabel, r.V2ppLabel);
}
