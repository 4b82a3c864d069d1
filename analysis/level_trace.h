#pragma once

// What the preview keeps of a decoded file, so that the cuts of any threshold and mode can be
// placed again without decoding it again: the level that silenceremove measures (the mean of
// |sample| over all channels and its 20 ms window), sampled every `step` frames, and a coarse
// peak envelope for drawing. A three-minute file at 44.1 kHz holds about 360 KB; `step` grows
// so that no file holds more than maxEntries levels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora
{

// A run of frames [begin, end).
struct Span {
    std::int64_t begin = 0;
    std::int64_t end = 0;

    std::int64_t length() const { return end - begin; }
    bool operator==(const Span&) const = default;
};

struct LevelTrace {
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0; // the decoded length
    std::int64_t window = 1; // silenceremove's detection window, in frames
    std::int64_t step = 1;   // frames from one entry of `levels` to the next
    // The level at frame k * step for k = 0, 1, ...: the window's mean over frames
    // (f - window, f], zeros outside the file; it covers [0, frames + window).
    std::vector<std::uint16_t> levels;
    // peakBuckets buckets over [0, frames): the largest |sample| of any channel in each.
    std::vector<std::uint16_t> peaks;

    static constexpr std::size_t maxEntries = std::size_t{1} << 22;
    static constexpr int peakBuckets = 2048;

    // The interpolated level at frame f.
    double levelAt(double frame) const;
    std::size_t bytes() const;
};

// Levels are held as 1/100 dB above -200 dB; 0 is anything at or below -200 dB.
std::uint16_t levelCode(double level);
double levelOf(std::uint16_t code);

// Which way silenceremove reads: forward its window holds the frames before the one it decides;
// reversed (the end trims), the frames after it.
enum class Direction { forward, backward };

// The frames of [0, frames) whose level is above `threshold` as silenceremove reading in
// `direction` measures it, as runs in order.
std::vector<Span> loudSpans(const LevelTrace& trace, double threshold, Direction direction);

// The same with the level of frame f read at frame f + shift (0 to the window): window / 2 gives
// the level of the window centred on each frame.
std::vector<Span> loudSpans(const LevelTrace& trace, double threshold, std::int64_t shift);

// Builds a trace from decoded frames.
class LevelTraceBuilder
{
public:
    // `expectedFrames` (from the description; 0 when unknown) sets the first step and the peak
    // buckets; the step still doubles should the file be longer.
    LevelTraceBuilder(int rate, int channels, std::int64_t expectedFrames);

    void feed(const float* samples, std::size_t frames);
    LevelTrace finish();

private:
    void push(float sum);
    void ringFull();
    void endPeakBucket();

    LevelTrace trace_;
    std::vector<float> ring_; // per-frame sums of |sample| over the last window frames
    std::size_t ringAt_ = 0;
    double windowSum_ = 0;
    std::int64_t frameAt_ = 0;
    std::int64_t expected_;
    std::vector<float> peakFine_;     // peaks per fine bucket until the length is known
    std::vector<float> sums_, peaks_; // the piece being fed, frame by frame
    std::int64_t peakBucket_ = 1;     // frames of a fine bucket
    std::int64_t peakLeft_ = 1;       // frames still to come in the current one
    float peakNow_ = 0;               // its peak so far
    std::int64_t nextLevel_ = 0;      // the frame of the next entry of levels
};

} // namespace velmora
