// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/MeasurementTexts.h"

#include "analysis/AnalysisConstants.h"
#include "analysis/ValueText.h"

#include <cmath>

namespace {

// Turns one measurement into its readout texts. Frequency and period depend on the frequency
// status, the four levels on the availability flag alone, so levels can be shown while the
// frequency is not.
void writeLevel(std::string& out, bool available, double mv)
{
    if (available)
        writeValueText(out, mv, 2, "mV");
    else
        out.assign(AnalysisNotAvailable);
}

} // namespace

void MeasurementTexts::set(const ChannelMeasurement& measurement)
{
    // The period's unit is chosen from the rounded value: 0.99999 ms stays in microseconds as
    // 999.99, 0.999996 ms becomes 1.00 ms.
    if (measurement.frequencyStatus == FrequencyStatus::Measured) {
        writeValueText(frequency, measurement.frequencyHz, 2, "Hz");
        // The unit follows the period as written: 0.999999 ms in hundredths
        // of a microsecond would read 1000.00.
        if (std::round(measurement.periodMs * 100000.0) >= 100000.0)
            writeValueText(period, measurement.periodMs, 2, "ms");
        else
            writeValueText(period, measurement.periodMs * 1000.0, 2, "\xC2\xB5s");
    } else {
        // Both are overwritten, so that no earlier figure stays beside the new levels.
        frequency.assign(AnalysisNotAvailable);
        period.assign(AnalysisNotAvailable);
    }
    writeLevel(rmsAc, measurement.available, measurement.rmsAcMv);
    writeLevel(rmsTotal, measurement.available, measurement.rmsTotalMv);
    writeLevel(mean, measurement.available, measurement.meanMv);
    writeLevel(peakToPeak, measurement.available, measurement.peakToPeakMv);
}
