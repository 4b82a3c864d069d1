/*
 * Estimates a file's noise floor as the tenth-percentile window level of its trace, turns that
 * into an automatic silence threshold and formats it for display.
 */
#include "analysis/noise_floor.h"

#include "rules/silence_threshold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora
{

namespace
{

constexpr double digitalSilence = -200;

} // namespace

double noiseFloorDecibels(const LevelTrace& trace)
{
    if (trace.frames <= 0 || trace.levels.empty() || trace.step <= 0)
        return digitalSilence;
    // Windows that reach over the file's start or end see zeros that are not in the file.
    std::int64_t first = trace.window, last = trace.frames;
    // A file shorter than two windows has no window wholly inside it, so every entry, edges
    // included, is counted instead.
    if (last - first < trace.window) {
        first = 0;
        last = trace.frames + trace.window;
    }
    // A histogram over every possible level code lets one cumulative pass find the percentile.
    std::vector<std::uint32_t> counts(65536, 0);
    std::uint64_t total = 0;
    const auto size = static_cast<std::int64_t>(trace.levels.size());
    for (std::int64_t k = first / trace.step; k < size && k * trace.step < last; ++k) {
        ++counts[trace.levels[static_cast<std::size_t>(k)]];
        ++total;
    }
    if (total == 0)
        return digitalSilence;
    // E.g. 25 entries give wanted 3, so the result is the code where the running count first
    // reaches 3.
    const std::uint64_t wanted = (total + 9) / 10; // the tenth of the levels that lie lowest
    std::uint64_t seen = 0;
    for (std::size_t code = 0; code < counts.size(); ++code) {
        seen += counts[code];
        // Code 0 stands for everything at or below -200 dB, so it is reported as digital silence.
        if (seen >= wanted)
            return code == 0 ? digitalSilence
                             : 20 * std::log10(levelOf(static_cast<std::uint16_t>(code)));
    }
    return digitalSilence;
}

std::string automaticThresholdText(double floorDecibels)
{
    return thresholdFor(floorDecibels, Threshold{true, {}, 0}).text;
}

Threshold thresholdFor(double floorDecibels, const Threshold& chosen)
{
    if (!chosen.automatic)
        return chosen;
    // An automatic threshold lies floorMargin above the floor, kept between lowestAutomatic and
    // highestAutomatic; a chosen one is returned unchanged.
    return thresholdAt(std::clamp(floorDecibels + floorMargin, lowestAutomatic, highestAutomatic));
}

std::string floorText(double floorDecibels)
{
    if (floorDecibels <= digitalSilence)
        return "digital silence";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f dB", std::round(floorDecibels));
    return buffer;
}

} // namespace velmora
