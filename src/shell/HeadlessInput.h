// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound input recorded without a window, as the scope records it.

#include <QObject>

#include <memory>
#include <string>

class LiveInputListener;
class TWaveIn;

/// Records the installed sound input (44100 Hz, 16-bit stereo, buffers of
/// 100 ms) and hands every buffer, and every failure, to a listener. The
/// thread that makes it must run Qt's event loop.
class HeadlessInput : public QObject {
    Q_OBJECT
public:
    explicit HeadlessInput(LiveInputListener& listener);
    ~HeadlessInput() override;

    /// Opens and starts the input; an empty string, or why it cannot.
    std::string start();

protected:
    void customEvent(QEvent* event) override;

private:
    LiveInputListener& m_listener;
    std::unique_ptr<TWaveIn> m_waveIn;
};
