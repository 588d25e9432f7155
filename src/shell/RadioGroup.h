// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A classic radio group: a captioned box whose items stand in one column,
// spaced evenly below the caption, with one selected item or none.

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

/// Uses the classic desktop look (captions on the frame line) unless the
/// command line names a style.
void ApplyClassicStyle(int argc, char** argv);

/// A group box with exclusive radio items. ItemIndex is -1 when no item is
/// selected. Clicked is emitted when the user chooses a new item.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int ItemIndex() const;
    /// Selects item \a index; -1 (or any index outside the items) clears the
    /// selection. Emits no Clicked.
    void setItemIndex(int index);
    int count() const { return static_cast<int>(m_buttons.size()); }
    QRadioButton* item(int index) const { return m_buttons.at(static_cast<std::size_t>(index)); }

signals:
    void Clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeItems();
    QButtonGroup* m_group;
    std::vector<QRadioButton*> m_buttons;
    int m_index = -1;
};
