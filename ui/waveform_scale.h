#pragma once

// The waveform strip's arithmetic, apart from any painting: where a frame of the timeline falls,
// which columns a run of frames covers, how tall the envelope stands, and the time scale's ticks.

#include "analysis/level_trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora
{

// Columns [left, right) of the strip.
struct PixelRun {
    int left = 0;
    int right = 0;

    bool operator==(const PixelRun&) const = default;
};

// The x of a frame on a timeline of `totalFrames` drawn `width` pixels wide; 0 for an empty one.
double frameToX(std::int64_t frame, std::int64_t totalFrames, int width);

// The frame at `x` of such a timeline, within [0, totalFrames]: where a click falls.
std::int64_t xToFrame(double x, std::int64_t totalFrames, int width);

// The columns that `spans` (frames of the file, in order) cover when the file starts at frame
// `offset` of the timeline. Each span gets at least one column, so that a cut of a few
// milliseconds in a long file still shows; runs that touch or overlap become one.
std::vector<PixelRun> pixelRuns(const std::vector<Span>& spans, std::int64_t offset,
                                std::int64_t totalFrames, int width);

// The peak buckets spread over `columns` columns, each column the largest code of the buckets it
// covers, so that a short loud bucket is not lost between columns.
std::vector<std::uint16_t> peaksPerColumn(const std::vector<std::uint16_t>& peaks, int columns);

// The share of the half-height that a peak of this linear level fills: its height in dB above
// floorDb. A dB scale keeps quiet passages near the usual thresholds (-40, -50 dB) visible, where
// a linear one would draw them as a flat line indistinguishable from digital silence; down to
// -80 dB it has room for the floors of real recordings and the automatic thresholds above them.
inline constexpr double envelopeFloorDb = -80.0;
double envelopeFraction(double level);
// The same for a level given in dB.
double decibelFraction(double decibels);

// A level drawn as a line across the waveform (the file's floor, the threshold): its share of the
// half-height, and whether it lies below the scale's bottom and is drawn there instead.
struct LevelLine {
    double fraction = 0;
    bool belowScale = false;
};
LevelLine levelLine(double decibels);

// A dB figure as a label shows it: "-44", "-47.5", "-35.55"; no trailing zeros.
std::string decibelText(double decibels);

// The lines' labels: "floor -52 dB", "threshold -44 dB", with "below the scale" added for a line
// drawn at the bottom in place of its level. A floor of digital silence draws no line: empty.
std::string floorLineLabel(double floorDecibels);
std::string thresholdLineLabel(double thresholdDecibels);

// The time scale's interval in seconds: the shortest of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15,
// 30 min, 1, 2, 5, 10 h (then doubling) that keeps ticks at least `minSpacing` pixels apart on a
// timeline of `totalSeconds` drawn `width` pixels wide. 0 when there is nothing to scale.
double tickSeconds(double totalSeconds, int width, int minSpacing = 56);

// A tick's label: "0:00", "0:30", "12:05", and "1:00:00" from an hour on.
std::string tickLabel(double seconds);

} // namespace velmora
