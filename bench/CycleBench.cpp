// SPDX-License-Identifier: GPL-3.0-or-later
// The buffer cycle's cost: its own work (settings to readouts, without the
// window) and the whole cycle of a live main window on the offscreen
// platform, for a 1 kHz sine in both channels at each time base, in the
// views both, XY and CH1-CH2, with the trigger off and on CH1. The counter
// "allocs" is the number of heap allocations per cycle.

#include "support/AllocationCounter.h"
#include "cycle/BufferCycle.h"
#include "cycle/CycleGlobals.h"
#include "display/RasterCanvas.h"
#include "shell/MainUnit.h"
#include "shell/RadioGroup.h"
#include "support/ScriptedWaveIn.h"

#include <QApplication>
#include <QScrollBar>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>


namespace {

std::vector<std::int16_t> sineBuffer()
{
    std::vector<std::int16_t> samples(8820);
    for (int f = 0; f < 4410; ++f) {
        const auto v = static_cast<std::int16_t>(std::lround(9830 * std::sin(2 * std::numbers::pi * 1000.0 * f / 44100.0)));
        samples[2 * f] = v;
        samples[2 * f + 1] = v;
    }
    return samples;
}

constexpr const char* viewNames[] = {"CH1", "CH2", "both", "XY", "CH1-CH2"};

// Arguments: time/div item, view, trigger source.
void applyArgs(const benchmark::State& state, PanelState& panel)
{
    panel.TimeDivGroup = static_cast<int>(state.range(0));
    panel.View = static_cast<int>(state.range(1));
    panel.TriggerSource = static_cast<int>(state.range(2));
    panel.TrigScrollBar = 100; // the level on CH1's zero line: the sine crosses it
}

void label(benchmark::State& state)
{
    const char* timeDivs[] = {"1ms", "2ms", "5ms"};
    state.SetLabel(std::string(timeDivs[state.range(0)]) + " " + viewNames[state.range(1)]
                   + (state.range(2) ? " trig CH1" : " trig off"));
}

void BM_CycleOwnWork(benchmark::State& state)
{
    const std::vector<std::int16_t> samples = sineBuffer();
    RasterCanvas screen(442, 401);
    PanelState panel;
    applyArgs(state, panel);
    RunBufferCycle(panel, samples, 1.0, screen); // settle the enabled states and text storage
    long before = AllocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunBufferCycle(panel, samples, 1.0, screen));
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(AllocationCount() - before), benchmark::Counter::kAvgIterations);
    label(state);
}

void BM_CycleWholeWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ScriptedWaveIn device;
    WaveInBackend* previous = SetWaveInBackend(&device);
    {
        TMainForm form;
        form.show();
        form.TimeDivGroup->setItemIndex(static_cast<int>(state.range(0)));
        form.View->setItemIndex(static_cast<int>(state.range(1)));
        form.TriggerSource->setItemIndex(static_cast<int>(state.range(2)));
        form.TrigScrollBar->setValue(100);
        const std::vector<std::int16_t> samples = sineBuffer();
        for (int i = 0; i < 3; ++i) {
            device.deliver(samples);
            QCoreApplication::sendPostedEvents(&form);
        }
        long before = AllocationCount();
        for (auto _ : state) {
            device.deliver(samples);
            QCoreApplication::sendPostedEvents(&form);
        }
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCount() - before),
                                                      benchmark::Counter::kAvgIterations);
        label(state);
        form.close();
    }
    QCoreApplication::sendPostedEvents();
    SetWaveInBackend(previous);
    QDir::setCurrent(previousDir);
}

void cases(benchmark::internal::Benchmark* b)
{
    for (int timeDiv : {0, 1, 2})
        for (int view : {2, 3, 4})
            for (int source : {0, 1})
                b->Args({timeDiv, view, source});
}

} // namespace

BENCHMARK(BM_CycleOwnWork)->Apply(cases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CycleWholeWindow)->Apply(cases)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ApplyClassicStyle(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
