// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SpectrogramWindow.h"

#include "shell/Exporter.h"
#include "shell/FormStyle.h"
#include "shell/SpectrogramPlot.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Ties a spectrogram to its plot and controls. Feed passes sample frames to the analysis and then
// lets the plot draw the columns they completed, while the control handlers change the analysis or
// the plot and cause a redraw. The plot reports the point under the pointer through a signal,
// which becomes the readout's text. Floor and ceiling limit each other through RangeChanged, so
// the plot is given a range of at least one step. Showing the window anew clears both the analysis
// and the picture.
constexpr int RangeStepDb = 10;

const QString PointerHint = QStringLiteral("Point at the picture to read frequency, time and level.");

} // namespace

SpectrogramWindow::SpectrogramWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SpectrogramWindow"));
    setWindowTitle(QStringLiteral("Spectrogram"));
    setFont(FormFont());
    Plot = new SpectrogramPlot(m_spectrogram, this);

    const auto combo = [this](const char* name, const QStringList& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        return box;
    };
    ChannelBox = combo("ChannelBox", {QStringLiteral("CH1"), QStringLiteral("CH2")});
    AxisBox = combo("AxisBox", {QStringLiteral("logarithmic"), QStringLiteral("linear")});
    SpanBox = combo("SpanBox", {QStringLiteral("10 s"), QStringLiteral("30 s")});
    const auto spin = [this](const char* name, int value) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(-200, 20);
        box->setSingleStep(RangeStepDb);
        box->setSuffix(QStringLiteral(" dBFS"));
        box->setValue(value);
        return box;
    };
    // The plot's own defaults, -120 and 0 dBFS, are the starting values, so they are kept in one
    // place.
    FloorBox = spin("FloorBox", static_cast<int>(Plot->FloorDb()));
    CeilingBox = spin("CeilingBox", static_cast<int>(Plot->CeilingDb()));
    PointerLabel = new QLabel(this);
    PointerLabel->setObjectName(QStringLiteral("PointerLabel"));
    // Room for the longest readout, so that the layout does not move.
    PointerLabel->setMinimumWidth(
        PointerLabel->fontMetrics().horizontalAdvance(QStringLiteral("22050 Hz   29.95 s ago   -200.00 dBFS")));
    PointerLabel->setMinimumHeight(PointerLabel->fontMetrics().height());
    PointerLabel->setText(PointerHint);

    auto* controls = new QHBoxLayout;
    for (const auto& [caption, box] :
         {std::pair<const char*, QWidget*>{"Channel", ChannelBox}, std::pair<const char*, QWidget*>{"Frequency", AxisBox},
          std::pair<const char*, QWidget*>{"Time", SpanBox}, std::pair<const char*, QWidget*>{"Floor", FloorBox},
          std::pair<const char*, QWidget*>{"Ceiling", CeilingBox}}) {
        controls->addWidget(new QLabel(QString::fromLatin1(caption) + QStringLiteral(" :"), this));
        controls->addWidget(box);
        controls->addSpacing(10);
    }
    controls->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Plot, 1);
    layout->addWidget(PointerLabel);
    layout->addLayout(controls);

    connect(Plot, &SpectrogramPlot::PointerMoved, this, [this](const SpectrogramPoint& point) {
        const QString text = point.inside ? QString::fromStdString(spectrogramPointText(point)) : PointerHint;
        // Moves and new columns both send this signal often; setting an unchanged text again would
        // be wasted work.
        if (PointerLabel->text() != text)
            PointerLabel->setText(text);
    });
    connect(ChannelBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_spectrogram.setChannel(index == 1 ? 1 : 0);
        // A full redraw, since the columns already in the plot's image were drawn for the other
        // channel.
        Plot->Redraw();
    });
    connect(AxisBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        Plot->SetAxis(index == 1 ? FrequencyAxis::Linear : FrequencyAxis::Logarithmic);
    });
    connect(SpanBox, &QComboBox::currentIndexChanged, this, [this](int index) { Plot->SetSpan(index == 1 ? 30 : 10); });
    connect(FloorBox, &QSpinBox::valueChanged, this, &SpectrogramWindow::RangeChanged);
    connect(CeilingBox, &QSpinBox::valueChanged, this, &SpectrogramWindow::RangeChanged);
    // Sets the limits for the starting values: the floor may then rise to -10 and the ceiling fall
    // to -110.
    RangeChanged();

    auto* save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(save, &QShortcut::activated, this, &SpectrogramWindow::SavePictureAs);
    resize(760, 500);
}

// Each box's limit follows the other's value. The box just changed already kept its distance under
// the old limit, so the new limits never move a value and the handler does not trigger itself.
// With the ceiling at 0 and the floor raised to -10, the ceiling's minimum becomes 0, which it
// already meets. The plot divides by the difference of the two, so this distance also keeps it
// from being zero.
void SpectrogramWindow::RangeChanged()
{
    // The floor stays at least one step under the ceiling.
    FloorBox->setMaximum(CeilingBox->value() - RangeStepDb);
    CeilingBox->setMinimum(FloorBox->value() + RangeStepDb);
    Plot->SetRange(FloorBox->value(), CeilingBox->value());
}

void SpectrogramWindow::Feed(const std::int16_t* interleaved, int frames)
{
    if (frames <= 0)
        return;
    m_spectrogram.feed(interleaved, frames);
    Plot->AddColumns();
}

void SpectrogramWindow::Restart()
{
    // No redraw is requested, because the columns already drawn remain valid.
    m_spectrogram.restart();
}

void SpectrogramWindow::Clear()
{
    m_spectrogram.clear();
    // AddColumns would not do here: it returns early when the column count equals the count drawn,
    // whereas Redraw always marks the image stale.
    Plot->Redraw();
}

void SpectrogramWindow::showEvent(QShowEvent* event)
{
    // Opened (not merely brought back from an icon): what was recorded before
    // it was closed does not join what comes now.
    if (!event->spontaneous())
        Clear();
    QWidget::showEvent(event);
}

void SpectrogramWindow::SavePictureAs()
{
    // Grabbed before the dialog opens, so the file shows the moment of the request even if frames
    // go on arriving.
    const QImage picture = Plot->grab().toImage();
    const QString path = AskSavePath(this, m_folder, QStringLiteral("Save spectrogram picture"),
                                     QStringLiteral("PNG image (*.png)"),
                                     TimedFileName(QStringLiteral("spectrogram"), QStringLiteral("png")),
                                     QStringLiteral("png"));
    // An empty path means there is no file to write, so the grabbed picture is dropped.
    if (path.isEmpty())
        return;
    // An empty reason means success, so the user is told only about failures.
    if (const QString reason = WritePicture(picture, path); !reason.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Save spectrogram picture"),
                             QStringLiteral("Could not write \"%1\":\n%2").arg(QDir::toNativeSeparators(path), reason));
}
