// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/MainPanel.h"

#include "shell/CheckBox.h"
#include "shell/FormStyle.h"
#include "shell/ImageControl.h"
#include "shell/MainUnit.h"
#include "shell/ProgramResources.h"
#include "shell/RadioGroup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// Creates a scroll bar whose page step is computed, since Qt sizes the thumb from the page step
// relative to the range. All coordinates here are in pixels within the parent.
QScrollBar* scrollBar(QWidget* parent, const char* name, Qt::Orientation orientation, int left, int top,
                      int width, int height, int minimum, int maximum, int position)
{
    auto* bar = Place(new QScrollBar(orientation, parent), name, left, top, width, height);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    // A thumb about as long as the bar is wide, like a classic scroll bar.
    const int length = orientation == Qt::Vertical ? height : width;
    // Takes the length of two arrow buttons and the thumb, 17 pixels each, off the bar; what is
    // left is the distance the thumb can travel. The lower bound of 1 keeps the division below
    // valid for a very short bar.
    const int groove = std::max(1, length - 3 * 17);
    // Example: a bar 401 long with range 25 to 375 has 401 - 51 = 350 pixels of travel for 350
    // values, so the page step is 17 * 350 / 350 = 17 and one value is one pixel. The zoom bar
    // gets 17 * 90 / 391, cut to 3. The lower bound of 1 keeps paging working when the integer
    // division gives 0.
    bar->setPageStep(std::max(1, 17 * (maximum - minimum) / groove));
    // Must follow setRange: Qt clamps the value to the current range, and with the default range
    // of 0 to 99 a start value of 300 would become 99.
    bar->setValue(position);
    return bar;
}

// Creates a radio group with the item at the zero-based index start selected.
TRadioGroup* radioGroup(QWidget* parent, const char* name, const char* caption, const QStringList& items,
                        int left, int top, int width, int height, int start)
{
    auto* group = Place(new TRadioGroup(QString::fromLatin1(caption), items, parent), name, left, top, width,
                        height);
    group->setItemIndex(start);
    return group;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                    int height)
{
    return Place(new QGroupBox(QString::fromLatin1(caption), parent), name, left, top, width, height);
}

// Returns the derived type rather than QCheckBox, because the form connects to the MouseUp signal
// of ColorBox.
TCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                    int height, bool checked)
{
    auto* box = Place(new TCheckBox(QString::fromLatin1(caption), parent), name, left, top, width, height);
    box->setChecked(checked);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                    int height)
{
    return Place(new QPushButton(QString::fromLatin1(caption), parent), name, left, top, width, height);
}

// Takes no height from the caller: it follows the parent's font, plus 2 pixels. The window's font
// therefore has to be set before the panel is built, as the form's constructor does.
QLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top, int width)
{
    auto* text = Place(new QLabel(QString::fromLatin1(caption), parent), name, left, top, width,
                       parent->fontMetrics().height() + 2);
    return text;
}

} // namespace

// Needs form.Panel to exist and has to run before ConnectHandlers, which connects the controls
// stored here. Among siblings Qt stacks later widgets above earlier ones, so the order of creation
// matters where controls overlap.
void BuildMainPanel(TMainForm& form)
{
    // Shared by both channels, so the same index means the same step in either group; index 0 is
    // 200mV/div.
    const QStringList voltDivItems{"200mV/div", "100mV/div", "50mV/div", "20mV/div", "10mV/div", "5mV/div"};

    // Has the size of ScopeCanvas, 442 by 401; a change here has to go along with the canvas sizes
    // in the form and the marker image below.
    form.ScopeImage = Place(new TImageControl(form.ScopeCanvas, false, form.Panel), "ScopeImage", 27, 10, 442, 401);
    // Covers exactly the same rectangle as ScopeImage and is created after it, so it lies on top
    // and receives the mouse. Positions in its mouse events thus match positions on the screen
    // beneath.
    form.MarkerImage = Place(new TImageControl(form.MarkerCanvas, true, form.Panel), "MarkerImage", 27, 10, 442, 401);
    form.MarkerImage->setCursor(Qt::CrossCursor);
    // Without tracking, Qt reports mouse moves only while a button is held, and the cursor
    // position would stand still during plain hovering.
    form.MarkerImage->setMouseTracking(true);

    // The three vertical bars share the top and height of the screen. With 17-pixel arrows and
    // thumb, the thumb's middle stands about 25 pixels down at value 25 and about 375 down at 375,
    // level with the screen row of that number.
    form.TrigScrollBar = scrollBar(form.Panel, "TrigScrollBar", Qt::Vertical, 9, 10, 17, 401, 25, 375, 90);
    form.Ch1ScrollBar = scrollBar(form.Panel, "Ch1ScrollBar", Qt::Vertical, 469, 10, 17, 401, 25, 375, 100);
    form.Ch2ScrollBar = scrollBar(form.Panel, "Ch2ScrollBar", Qt::Vertical, 485, 10, 17, 401, 25, 375, 300);
    form.ZoomScrollBar = scrollBar(form.Panel, "ZoomScrollBar", Qt::Horizontal, 27, 412, 442, 17, 0, 90, 0);
    // Starts hidden, in step with ZoomBox, which starts unchecked.
    form.ZoomScrollBar->setVisible(false);

    // Start index 2 selects "both".
    form.View = radioGroup(form.Panel, "View", " View ", {"CH1", "CH2", "both", "XY", "CH1-CH2"}, 512, 340, 95, 95, 2);
    form.VoltDivCh1Group = radioGroup(form.Panel, "VoltDivCh1Group", " CH1 ", voltDivItems, 617, 120, 95, 123, 0);
    form.VoltDivCh2Group = radioGroup(form.Panel, "VoltDivCh2Group", " CH2 ", voltDivItems, 617, 249, 95, 123, 0);

    form.AboutButton = button(form.Panel, "AboutButton", "About", 88, 520, 90, 25);
    form.HelpBtn = button(form.Panel, "HelpBtn", "Help", 208, 520, 90, 25);
    form.HelpBtn->setIcon(HelpIcon());
    form.CalibrateBtn = button(form.Panel, "CalibrateBtn", "Calibrate", 328, 520, 90, 25);
    form.CalibrateBtn->setIcon(form.style()->standardIcon(QStyle::SP_BrowserReload));

    // These three captions start empty: FormCreate later has PlaceVerticalCaption write them one
    // letter per line and set their final geometry below the matching scroll bar.
    form.Ch1Label = label(form.Panel, "Ch1Label", "", 469, 416, 17);
    form.Ch2Label = label(form.Panel, "Ch2Label", "", 485, 416, 17);
    form.TrigLabel = label(form.Panel, "TrigLabel", "", 9, 416, 17);

    // Controls created with a group box as parent are placed relative to that box: TriggerSource
    // at 12, 33 stands at 524, 37 on the panel. Moving a box takes its contents along.
    form.TriggerBox = groupBox(form.Panel, "TriggerBox", " Trigger ", 512, 4, 95, 330);
    form.TriggerLabel = Place(new QLabel(QStringLiteral("Triggered"), form.TriggerBox), "TriggerLabel", 2, 14, 91, 15);
    form.TriggerLabel->setAlignment(Qt::AlignCenter);
    form.TriggerSource = radioGroup(form.TriggerBox, "TriggerSource", " Source ", {"off", "CH1", "CH2"}, 12, 33, 70, 63, 0);
    form.TriggerSlope = radioGroup(form.TriggerBox, "TriggerSlope", " Slope ", {"pos", "neg"}, 12, 102, 70, 47, 0);
    // The form passes the selected index, not the caption, to TriggerModeChanged, so reordering
    // these items would change what a click means.
    form.TriggerMode = radioGroup(form.TriggerBox, "TriggerMode", " Mode ", {"auto", "norm", "single"}, 12, 155, 70, 61, 0);
    form.TriggerPos = radioGroup(form.TriggerBox, "TriggerPos", " Pos. ", {"left", "center"}, 12, 222, 70, 47, 0);
    form.TriggerButton = button(form.TriggerBox, "TriggerButton", "Arm trig.", 12, 277, 70, 20);
    // ClearScreenNow reads both the checked and the enabled state of this box when it redraws the
    // screen.
    form.ShowTriggerBox = checkBox(form.TriggerBox, "ShowTriggerBox", "Show trig.", 9, 305, 77, 17, true);

    form.TimeBox = groupBox(form.Panel, "TimeBox", " Time ", 617, 6, 95, 108);
    form.TimeDivGroup = radioGroup(form.TimeBox, "TimeDivGroup", " Time/div ", {"1ms", "2ms", "5ms"}, 12, 15, 70, 63, 0);
    form.ZoomBox = checkBox(form.TimeBox, "ZoomBox", "Zoom (x10)", 2, 83, 90, 17, false);

    form.MarkerBox = groupBox(form.Panel, "MarkerBox", " Markers ", 617, 378, 95, 105);
    form.MarkerGroup = radioGroup(form.MarkerBox, "MarkerGroup", " Channel ", {"CH1", "CH2"}, 13, 15, 70, 47, 0);
    form.MarkerButton = button(form.MarkerBox, "MarkerButton", "Clear", 12, 70, 70, 25);

    form.GroundBox = groupBox(form.Panel, "GroundBox", " Disconnect ", 512, 441, 95, 42);
    form.Ch1GroundBox = checkBox(form.GroundBox, "Ch1GroundBox", "CH1", 3, 15, 40, 17, false);
    form.Ch2GroundBox = checkBox(form.GroundBox, "Ch2GroundBox", "CH2", 50, 15, 43, 17, false);

    form.ScreenBox = groupBox(form.Panel, "ScreenBox", " Screen ", 512, 489, 200, 45);
    form.OverwriteBox = checkBox(form.ScreenBox, "OverwriteBox", "Add", 11, 17, 54, 17, false);
    form.FreezeBox = checkBox(form.ScreenBox, "FreezeBox", "Freeze", 71, 17, 60, 17, false);
    form.ColorBox = checkBox(form.ScreenBox, "ColorBox", "Color", 136, 17, 52, 17, false);

    // The readouts stand in rows 19 pixels apart, from 438 to 495. The CH1 column starts at 305
    // and is 85 wide, so it ends where the CH2 column begins, at 390.
    form.CursorLabel = label(form.Panel, "CursorLabel", "Cursor : ", 30, 438, 225);
    form.Marker1Label = label(form.Panel, "Marker1Label", "Marker 1 : ", 30, 457, 225);
    form.Marker2Label = label(form.Panel, "Marker2Label", "Marker 2 : ", 30, 476, 225);
    form.MarkerDifLabel = label(form.Panel, "MarkerDifLabel", "Marker 1-2 : ", 30, 495, 225);
    form.V1Label = label(form.Panel, "V1Label", "CH1", 305, 438, 85);
    form.V2Label = label(form.Panel, "V2Label", "CH2", 390, 438, 85);
    form.MaxLabel = label(form.Panel, "MaxLabel", "Max. :", 260, 457, 45);
    form.MinLabel = label(form.Panel, "MinLabel", "Min. :", 260, 476, 45);
    form.ppLabel = label(form.Panel, "ppLabel", "pp : ", 260, 495, 45);
    form.V1MaxLabel = label(form.Panel, "V1MaxLabel", "9999.99mV", 305, 457, 85);
    form.V1MinLabel = label(form.Panel, "V1MinLabel", "0mV", 305, 476, 85);
    form.V1ppLabel = label(form.Panel, "V1ppLabel", "0mV", 305, 495, 85);
    form.V2MaxLabel = label(form.Panel, "V2MaxLabel", "9999.99mV", 390, 457, 85);
    form.V2MinLabel = label(form.Panel, "V2MinLabel", "0mV", 390, 476, 85);
    form.V2ppLabel = label(form.Panel, "V2ppLabel", "0mV", 390, 495, 85);

    // Capture failures are written over the screen, above the overlay, and
    // let the mouse through to it.
    form.NoticeLabel = Place(new QLabel(form.Panel), "NoticeLabel", 37, 20, 422, 381);
    form.NoticeLabel->setAlignment(Qt::AlignCenter);
    // Failure texts vary in length; wrapping keeps a long one within the label's 422 pixels.
    form.NoticeLabel->setWordWrap(true);
    form.NoticeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    form.NoticeLabel->setStyleSheet(QStringLiteral("color: rgb(255, 255, 160); background: transparent;"));
    // Stays hidden until ShowNotice finds a text to show, and is hidden again when that text
    // becomes empty.
    form.NoticeLabel->setVisible(false);
}
