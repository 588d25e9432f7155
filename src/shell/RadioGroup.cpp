// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/RadioGroup.h"

#include <QButtonGroup>
#include <QApplication>
#include <QRadioButton>
#include <QStyleFactory>

#include <cstring>

// Sets the application's look and runs a group of exclusive radio buttons placed by hand instead
// of by a layout. m_index holds the selection: a user's click reaches it through the button group
// and is announced, while setItemIndex changes it silently. Construction and each resize compute
// the rows. ApplyClassicStyle leaves the style alone when an argument is -style or starts with
// -style=, and also when the Windows style cannot be created.
void ApplyClassicStyle(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-style") == 0 || std::strncmp(argv[i], "-style=", 7) == 0)
            return;
    }
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(style);
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this))
{
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        m_group->addButton(button, i);
        m_buttons.push_back(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the item already selected also arrives here; it must not count as a new
        // choice.
        if (id == m_index)
            return;
        m_index = id;
        emit Clicked();
    });
    placeItems();
}

int TRadioGroup::ItemIndex() const
{
    return m_index;
}

void TRadioGroup::setItemIndex(int index)
{
    if (index < 0 || index >= count())
        index = -1;
    if (index == m_index)
        return;
    // Set before the buttons change; setChecked raises no idClicked, so Clicked stays silent.
    m_index = index;
    if (index < 0) {
        // An exclusive group cannot uncheck its last checked button.
        m_group->setExclusive(false);
        for (QRadioButton* button : m_buttons)
            button->setChecked(false);
        m_group->setExclusive(true);
    } else {
        m_buttons[static_cast<std::size_t>(index)]->setChecked(true);
    }
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    placeItems();
}

void TRadioGroup::placeItems()
{
    if (m_buttons.empty())
        return;
    // Like a classic radio group: the items share the room below the caption
    // in equal rows, each item centred in its row.
    const int captionBottom = fontMetrics().height();
    const int bottomMargin = 2;
    const int left = 8;
    const int room = std::max(0, height() - captionBottom - bottomMargin);
    const int n = count();
    for (int i = 0; i < n; ++i) {
        QRadioButton* button = m_buttons[static_cast<std::size_t>(i)];
        // Both edges come from the whole room, so rounding leaves no gap: 100 pixels for 3 items
        // give rows of 33, 33 and 34.
        const int rowTop = captionBottom + room * i / n;
        const int rowBottom = captionBottom + room * (i + 1) / n;
        const int itemHeight = std::min(button->sizeHint().height(), rowBottom - rowTop + 2);
        const int top = rowTop + (rowBottom - rowTop - itemHeight) / 2;
        button->setGeometry(left, top, std::max(0, width() - left - 2), itemHeight);
    }
}
