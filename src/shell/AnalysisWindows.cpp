// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AnalysisWindows.h"

#include "analysis/AnalysisCycle.h"
#include "analysis/DistortionCycle.h"
#include "cycle/BufferCycle.h"
#include "shell/DistortionWindow.h"
#include "shell/LiveInputListener.h"
#include "shell/MeasurementsWindow.h"
#include "shell/ResponseWindow.h"
#include "shell/SpectrogramWindow.h"
#include "shell/SpectrumWindow.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Keeps the analysis windows fed: each cycle AfterCycle finds which windows are visible, silences
// disconnected channels and hands the buffer to their analyses, then has the Measurements,
// Spectrum and Distortion windows updated. The fed-last-cycle flags carry over whether an analysis
// took the previous buffer; when one did not, it is cleared before it is fed again, and
// InputChanged lowers the flags to force that. The Show methods make a window at its first
// request, place it beside the main window and raise it. LiveBuffer and InputFailed bypass all
// this and talk to the live input's listener alone.
void ShowRaised(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// Where a window first opens: right of the main window (\a down pixels
// lower), or below it, moved as far as it takes to stay on the screen; a
// desktop may place it otherwise.
void PlaceBeside(QWidget* window, const QWidget* mainWindow, bool right, int down = 0)
{
    const QRect main = mainWindow->frameGeometry();
    // QRect's right edge is left + width - 1, so a main window at x 100 and 800 wide has its right
    // edge at 899, and the new window starts at 907.
    QRect place(right ? main.topRight() + QPoint(8, down) : main.bottomLeft() + QPoint(0, 8),
                window->frameGeometry().size());
    if (const QScreen* screen = mainWindow->screen()) {
        const QRect room = screen->availableGeometry();
        place.moveRight(std::min(place.right(), room.right()));
        place.moveBottom(std::min(place.bottom(), room.bottom()));
        // Left and top come last so that they win: a window larger than the screen keeps its top
        // left corner in view and runs over the right or bottom edge instead.
        place.moveLeft(std::max(place.left(), room.left()));
        place.moveTop(std::max(place.top(), room.top()));
    }
    window->move(place.topLeft());
}

} // namespace

AnalysisWindows::AnalysisWindows(QWidget* mainWindow)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_analysis(std::make_unique<AnalysisCycle>())
{
    setObjectName(QStringLiteral("AnalysisWindows"));
}

AnalysisWindows::~AnalysisWindows() = default;

void AnalysisWindows::AfterCycle(std::span<const std::int16_t> raw, const CycleResult& result,
                                 const PanelState& panel, double calFactor)
{
    const bool measuring = m_measurements && m_measurements->isVisible();
    const bool spectrum = m_spectrum && m_spectrum->isVisible();
    const bool distortion = m_distortion && m_distortion->isVisible();
    const bool spectrogram = m_spectrogram && m_spectrogram->isVisible();
    const bool fresh = !raw.empty() && result.FreshSamples;
    // What the screen draws: a disconnected channel is silence.
    const std::int16_t* frames = raw.data();
    // The copy is made only when a channel is disconnected and some window will read it; otherwise
    // the recorder's buffer is used as it is. The raw buffer is never written to.
    if (fresh && (measuring || spectrum || distortion || spectrogram) && (panel.Ch1GroundBox || panel.Ch2GroundBox)) {
        m_scratch.assign(raw.begin(), raw.end());
        // Samples alternate CH1, CH2, so even places are CH1 and odd ones CH2; the bound keeps i +
        // 1 inside the buffer.
        for (std::size_t i = 0; i + 1 < m_scratch.size(); i += 2) {
            if (panel.Ch1GroundBox)
                m_scratch[i] = 0;
            if (panel.Ch2GroundBox)
                m_scratch[i + 1] = 0;
        }
        frames = m_scratch.data();
    }
    const int frameCount = static_cast<int>(raw.size() / 2);

    // The bands' finer spectrum is fed only while bands are on the screen.
    m_analysis->setBandsShown(spectrum && m_spectrum->Plot->Bands() != nullptr);
    if (measuring || spectrum) {
        if (calFactor != m_analysis->calFactor())
            m_analysis->setCalFactor(calFactor);
        // After a cycle without a feed the old samples do not join the new ones. Frozen for five
        // cycles, the flag is false, so the first fresh buffer clears the analysis and is then fed
        // to it.
        if (fresh && !m_fedLastCycle)
            m_analysis->clear();
        if (fresh)
            m_analysis->feed(frames, frameCount);
        // Updated even when nothing was fed, so that a changed view or calibration factor still
        // reaches a frozen picture.
        if (measuring)
            m_measurements->Update(panel.View == 4);
        if (spectrum)
            m_spectrum->Update();
    }
    // One flag serves both windows, as they share the analysis: opening Spectrum while
    // Measurements is already running does not restart it.
    m_fedLastCycle = fresh && (measuring || spectrum);

    if (distortion) {
        // CH1 unless the view is CH2 alone, CH2 unless it is CH1 alone.
        m_distortionAnalysis->setShown(panel.View != 1, panel.View != 0);
        if (fresh && !m_distortionFedLastCycle)
            m_distortionAnalysis->clear();
        if (fresh)
            m_distortionAnalysis->feed(frames, frameCount);
        m_distortion->Update(calFactor);
    }
    m_distortionFedLastCycle = fresh && distortion;

    if (spectrogram) {
        if (fresh && !m_spectrogramFedLastCycle)
            m_spectrogram->Restart();
        if (fresh)
            m_spectrogram->Feed(frames, frameCount);
    }
    m_spectrogramFedLastCycle = fresh && spectrogram;
}

void AnalysisWindows::InputChanged()
{
    // Nothing is cleared here; each analysis is cleared at its next fresh buffer, just before it
    // is fed.
    m_fedLastCycle = false;
    m_distortionFedLastCycle = false;
    m_spectrogramFedLastCycle = false;
    if (m_liveInput)
        m_liveInput->inputInterrupted("the input was opened again or changed.");
}

void AnalysisWindows::LiveBuffer(std::span<const std::int16_t> raw, std::uint64_t lostInput)
{
    if (m_liveInput && !raw.empty())
        m_liveInput->liveBuffer(raw, lostInput);
}

void AnalysisWindows::InputFailed(const std::string& why)
{
    if (m_liveInput)
        m_liveInput->inputInterrupted("the sound input failed: " + why);
}

void AnalysisWindows::ShowMeasurements()
{
    if (!m_measurements) {
        m_measurements = new MeasurementsWindow(*m_analysis, m_mainWindow);
        // Sized before it is placed, since PlaceBeside works out the position from the window's
        // size.
        m_measurements->adjustSize();
        PlaceBeside(m_measurements, m_mainWindow, true);
    }
    ShowRaised(m_measurements);
}

void AnalysisWindows::ShowSpectrum()
{
    if (!m_spectrum) {
        m_spectrum = new SpectrumWindow(*m_analysis, m_mainWindow);
        PlaceBeside(m_spectrum, m_mainWindow, false);
    }
    ShowRaised(m_spectrum);
}

void AnalysisWindows::ShowDistortion()
{
    if (!m_distortion) {
        // Made before the window, which takes it by reference. AfterCycle relies on the pair: it
        // uses the analysis without a null check once the window is visible.
        m_distortionAnalysis = std::make_unique<DistortionCycle>();
        m_distortion = new DistortionWindow(*m_distortionAnalysis, m_mainWindow);
        m_distortion->adjustSize();
        // Under the Measurements window, which opens at the same place.
        const int down = m_measurements ? m_measurements->frameGeometry().height() + 8 : 0;
        PlaceBeside(m_distortion, m_mainWindow, true, down);
    }
    ShowRaised(m_distortion);
}

// The frequency response: a window of its own, fed by its device, not by the
// buffer cycle.
void AnalysisWindows::ShowResponse()
{
    if (!m_response) {
        m_response = new ResponseWindow(m_responseDevice, m_mainWindow);
        PlaceBeside(m_response, m_mainWindow, true);
    }
    ShowRaised(m_response);
}

void AnalysisWindows::SetResponseDevice(ResponseDevice* device)
{
    // Kept even without a window, so that ShowResponse can pass it on when it makes one later.
    m_responseDevice = device;
    if (m_response)
        m_response->SetDevice(device);
}

void AnalysisWindows::ShowSpectrogram()
{
    if (!m_spectrogram) {
        m_spectrogram = new SpectrogramWindow(m_mainWindow);
        PlaceBeside(m_spectrogram, m_mainWindow, false);
    }
    ShowRaised(m_spectrogram);
}
