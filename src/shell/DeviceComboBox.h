// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A drop-down list of devices that is read afresh each time it opens.

#include <QComboBox>

#include <functional>

/// A combo box that calls its refill function just before its list opens,
/// so that the list shows the devices of that moment.
class DeviceComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    /// \a refill runs each time the list is about to open.
    void SetRefill(std::function<void()> refill) { m_refill = std::move(refill); }

    void showPopup() override;

private:
    std::function<void()> m_refill;
};
