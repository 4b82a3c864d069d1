/*
 * Converts between timeline frames and strip columns, merges cut spans into column runs, reduces
 * peak buckets to one per column, places levels on an 80 dB scale, and formats dB figures and time
 * ticks; none of it paints.
 */
#include "ui/waveform_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace velmora
{

double frameToX(std::int64_t frame, std::int64_t totalFrames, int width)
{
    if (totalFrames <= 0 || width <= 0)
        return 0;
    return static_cast<double>(frame) * width / static_cast<double>(totalFrames);
}

std::int64_t xToFrame(double x, std::int64_t totalFrames, int width)
{
    if (totalFrames <= 0 || width <= 0)
        return 0;
    // Rounded to the nearest frame and clamped, so a click past either end of the plot gives frame
    // 0 or totalFrames.
    const auto frame =
        static_cast<std::int64_t>(std::llround(x * static_cast<double>(totalFrames) / width));
    return std::clamp<std::int64_t>(frame, 0, totalFrames);
}

std::vector<PixelRun> pixelRuns(const std::vector<Span>& spans, std::int64_t offset,
                                std::int64_t totalFrames, int width)
{
    std::vector<PixelRun> runs;
    if (totalFrames <= 0 || width <= 0)
        return runs;
    for (const Span& s : spans) {
        if (s.end <= s.begin)
            continue;
        const double x0 = frameToX(offset + s.begin, totalFrames, width);
        const double x1 = frameToX(offset + s.end, totalFrames, width);
        int left = std::clamp(static_cast<int>(std::floor(x0)), 0, width - 1);
        // right is at least left + 1, so a span from x 10.2 to 10.4 still covers column [10, 11).
        int right = std::clamp(static_cast<int>(std::ceil(x1)), left + 1, width);
        // Spans come in order, so only the last run needs checking: [10, 12) followed by [12, 15)
        // becomes [10, 15).
        if (!runs.empty() && left <= runs.back().right)
            runs.back().right = std::max(runs.back().right, right);
        else
            runs.push_back({left, right});
    }
    return runs;
}

std::vector<std::uint16_t> peaksPerColumn(const std::vector<std::uint16_t>& peaks, int columns)
{
    std::vector<std::uint16_t> out;
    if (columns <= 0 || peaks.empty())
        return out;
    out.resize(static_cast<std::size_t>(columns));
    const auto buckets = static_cast<std::int64_t>(peaks.size());
    for (std::int64_t c = 0; c < columns; ++c) {
        // Ten buckets over four columns give the ranges [0,3), [2,5), [5,8) and [7,10); first + 1
        // keeps a range from being empty when columns outnumber buckets.
        const std::int64_t first = c * buckets / columns;
        // Rounded up, so that a bucket split between two columns shows in both.
        const std::int64_t last = std::max(first + 1, ((c + 1) * buckets + columns - 1) / columns);
        out[static_cast<std::size_t>(c)] =
            *std::max_element(peaks.begin() + first, peaks.begin() + std::min(last, buckets));
    }
    return out;
}

double envelopeFraction(double level)
{
    // The negated test sends NaN to 0, as well as zero and negative levels.
    if (!(level > 0))
        return 0;
    return decibelFraction(20 * std::log10(level));
}

double decibelFraction(double decibels)
{
    // -80 dB gives 0, 0 dB gives 1 and -40 dB gives 0.5; anything outside that range is clamped.
    return std::clamp((decibels - envelopeFloorDb) / -envelopeFloorDb, 0.0, 1.0);
}

LevelLine levelLine(double decibels)
{
    return {decibelFraction(decibels), decibels < envelopeFloorDb};
}

std::string decibelText(double decibels)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", decibels);
    std::string text = buffer;
    // Zeros are stripped only after a point: -47.50 becomes -47.5, -44.00 becomes -44, and -0.001
    // ends as "-0", which is shown as "0".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

namespace
{

// The plan's mark for a floor of digital silence.
constexpr double digitalSilenceDecibels = -200;

std::string lineLabel(const char* what, double shown, double decibels)
{
    std::string label = std::string(what) + ' ' + decibelText(shown) + " dB";
    // Tested on the real level, while the figure shown may be the floor's rounded one.
    if (levelLine(decibels).belowScale)
        label += ", below the scale";
    return label;
}

} // namespace

std::string floorLineLabel(double floorDecibels)
{
    if (floorDecibels <= digitalSilenceDecibels)
        return {};
    // Whole dB, as the "After" column gives the floor.
    return lineLabel("floor", std::round(floorDecibels), floorDecibels);
}

std::string thresholdLineLabel(double thresholdDecibels)
{
    return lineLabel("threshold", thresholdDecibels, thresholdDecibels);
}

double tickSeconds(double totalSeconds, int width, int minSpacing)
{
    if (!(totalSeconds > 0) || width <= 0)
        return 0;
    static constexpr std::array<double, 16> ladder = {
        1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000};
    // For 600 s on 300 px with 56 px spacing, a 60 s step gives 30 px, which is too close, so 120
    // s (60 px) is chosen.
    const auto fits = [&](double step) { return step * width / totalSeconds >= minSpacing; };
    for (double step : ladder)
        if (fits(step))
            return step;
    double step = ladder.back();
    // Past the ladder's 10 h the step doubles, to 20 h, 40 h and on, until it fits.
    while (!fits(step))
        step *= 2;
    return step;
}

std::string tickLabel(double seconds)
{
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    // 3725 s gives 1:02:05; 65 s gives 1:05, with no hour field.
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    const auto two = [](long long v) {
        return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
    };
    if (h > 0)
        return std::to_string(h) + ':' + two(m) + ':' + two(s);
    return std::to_string(m) + ':' + two(s);
}

} // namespace velmora
