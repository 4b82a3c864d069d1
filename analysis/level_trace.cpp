#include "analysis/level_trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{

constexpr double floorDecibels = -200;

// The code of the largest level not above `threshold`: a level is above the threshold exactly when
// its code is above this one, so that a scan compares codes and decodes only at crossings.
int codeAtOrBelow(double threshold)
{
    if (!(threshold > 0))
        return -1; // every level but silence's is above
    int code = std::clamp(
        static_cast<int>(std::floor((20 * std::log10(threshold) - floorDecibels) * 100)), 0, 65535);
    while (code < 65535 && levelOf(static_cast<std::uint16_t>(code + 1)) <= threshold)
        ++code;
    while (code >= 0 && levelOf(static_cast<std::uint16_t>(code)) > threshold)
        --code;
    return code;
}

} // namespace

std::uint16_t levelCode(double level)
{
    if (!(level > 0))
        return 0;
    const double code = std::round((20 * std::log10(level) - floorDecibels) * 100);
    return static_cast<std::uint16_t>(std::clamp(code, 0.0, 65535.0));
}

double levelOf(std::uint16_t code)
{
    if (code == 0)
        return 0;
    return std::pow(10.0, (code / 100.0 + floorDecibels) / 20);
}

double LevelTrace::levelAt(double frame) const
{
    if (levels.empty() || frame < 0)
        return 0;
    const double at = frame / static_cast<double>(step);
    const auto k = static_cast<std::size_t>(at);
    const double a = k < levels.size() ? levelOf(levels[k]) : 0;
    const double b = k + 1 < levels.size() ? levelOf(levels[k + 1]) : 0;
    return a + (b - a) * (at - static_cast<double>(k));
}

std::size_t LevelTrace::bytes() const
{
    return sizeof(LevelTrace) + levels.capacity() * sizeof(levels[0]) +
           peaks.capacity() * sizeof(peaks[0]);
}

std::vector<Span> loudSpans(const LevelTrace& trace, double threshold, Direction direction)
{
    // Reading backward, the window of frame f holds f .. f + window - 1: the forward level of its
    // last frame.
    return loudSpans(trace, threshold, direction == Direction::forward ? 0 : trace.window - 1);
}

std::vector<Span> loudSpans(const LevelTrace& trace, double threshold, std::int64_t shift)
{
    std::vector<Span> spans;
    if (trace.frames <= 0 || trace.levels.empty())
        return spans;
    shift = std::clamp<std::int64_t>(shift, 0, trace.window);
    const std::int64_t first = shift, last = shift + trace.frames; // positions [first, last)
    const std::int64_t step = trace.step;
    const int quietCode = codeAtOrBelow(threshold);
    const std::size_t count = trace.levels.size();
    auto code = [&](std::int64_t k) {
        return static_cast<std::size_t>(k) < count ? int{trace.levels[static_cast<std::size_t>(k)]}
                                                   : 0;
    };

    bool loud = false;
    std::int64_t begin = 0;
    auto mark = [&](std::int64_t position, bool nowLoud) {
        if (nowLoud == loud)
            return;
        if (nowLoud)
            begin = position - shift;
        else if (position - shift > begin)
            spans.push_back({begin, position - shift});
        loud = nowLoud;
    };

    for (std::int64_t k = first / step; k * step < last; ++k) {
        const std::int64_t from = std::max(k * step, first);
        const std::int64_t to = std::min((k + 1) * step, last);
        if (from >= to)
            continue;
        const bool aLoud = code(k) > quietCode;
        const bool bLoud = code(k + 1) > quietCode;
        if (aLoud == bLoud || step == 1) {
            mark(from, aLoud);
            continue;
        }
        // The level crosses the threshold between the two entries: where the line between them
        // does.
        const double a = levelOf(static_cast<std::uint16_t>(code(k)));
        const double b = levelOf(static_cast<std::uint16_t>(code(k + 1)));
        const double x =
            static_cast<double>(k * step) + (threshold - a) / (b - a) * static_cast<double>(step);
        // Rising: loud after x; falling: loud before x (at x the level is the threshold: quiet).
        const std::int64_t change = aLoud ? static_cast<std::int64_t>(std::ceil(x))
                                          : static_cast<std::int64_t>(std::floor(x)) + 1;
        mark(from, aLoud);
        if (change > from && change < to)
            mark(change, bLoud);
        else if (change <= from)
            mark(from, bLoud);
    }
    mark(last, false);
    return spans;
}

LevelTraceBuilder::LevelTraceBuilder(int rate, int channels, std::int64_t expectedFrames)
    : expected_(std::max<std::int64_t>(0, expectedFrames))
{
    trace_.rate = rate;
    trace_.channels = std::max(1, channels);
    // silenceremove's 20 ms window, rounded as it rounds.
    trace_.window = std::max<std::int64_t>(1, (std::int64_t{rate} * 20000 + 500000) / 1000000);
    // A level a millisecond, fewer for a file too long for the bound.
    std::int64_t step = std::max(1, rate / 1000);
    const auto entries = static_cast<std::int64_t>(LevelTrace::maxEntries);
    while ((expected_ + trace_.window) / step >= entries)
        step *= 2;
    trace_.step = step;
    ring_.assign(static_cast<std::size_t>(trace_.window), 0.0f);
    peakBucket_ = std::max<std::int64_t>(1, expected_ / (4 * LevelTrace::peakBuckets));
    peakLeft_ = peakBucket_;
}

// The window's running sum, made exact again once a window to keep rounding from piling up.
void LevelTraceBuilder::ringFull()
{
    ringAt_ = 0;
    windowSum_ = 0;
    for (const float v : ring_)
        windowSum_ += v;
}

void LevelTraceBuilder::push(float sum)
{
    windowSum_ += static_cast<double>(sum) - ring_[ringAt_];
    ring_[ringAt_] = sum;
    if (++ringAt_ == ring_.size())
        ringFull();
    if (frameAt_ == nextLevel_) {
        trace_.levels.push_back(
            levelCode(std::max(0.0, windowSum_) / static_cast<double>(trace_.window)));
        nextLevel_ += trace_.step;
        if (trace_.levels.size() >= LevelTrace::maxEntries) {
            // Twice the step: every other entry stays, the next one at a multiple of the new one.
            for (std::size_t i = 0; 2 * i < trace_.levels.size(); ++i)
                trace_.levels[i] = trace_.levels[2 * i];
            trace_.levels.resize((trace_.levels.size() + 1) / 2);
            trace_.step *= 2;
            nextLevel_ = static_cast<std::int64_t>(trace_.levels.size()) * trace_.step;
        }
    }
    ++frameAt_;
}

void LevelTraceBuilder::endPeakBucket()
{
    peakFine_.push_back(peakNow_);
    peakNow_ = 0;
    if (peakFine_.size() >= 8 * static_cast<std::size_t>(LevelTrace::peakBuckets)) {
        // Twice as wide: pairs become one (an even count, so the next bucket starts aligned).
        for (std::size_t i = 0; 2 * i < peakFine_.size(); ++i)
            peakFine_[i] = std::max(peakFine_[2 * i], peakFine_[2 * i + 1]);
        peakFine_.resize(peakFine_.size() / 2);
        peakBucket_ *= 2;
    }
    peakLeft_ = peakBucket_;
}

void LevelTraceBuilder::feed(const float* samples, std::size_t frames)
{
    // In passes over the whole piece, each simple enough for the compiler to vectorise: the
    // frames' sums and peaks, the peak buckets, then the window.
    const auto channels = static_cast<std::size_t>(trace_.channels);
    sums_.resize(frames);
    peaks_.resize(frames);
    float* sum = sums_.data();
    float* peak = peaks_.data();
    if (channels == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            sum[i] = peak[i] = std::fabs(samples[i]);
    } else if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            const float l = std::fabs(samples[2 * i]), r = std::fabs(samples[2 * i + 1]);
            sum[i] = l + r;
            peak[i] = std::max(l, r);
        }
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            const float* frame = samples + i * channels;
            float s = 0, m = 0;
            for (std::size_t c = 0; c < channels; ++c) {
                const float a = std::fabs(frame[c]);
                s += a;
                m = std::max(m, a);
            }
            sum[i] = s;
            peak[i] = m;
        }
    }

    for (std::size_t i = 0; i < frames;) {
        const std::size_t take = std::min(frames - i, static_cast<std::size_t>(peakLeft_));
        float m = peakNow_;
        for (std::size_t j = i; j < i + take; ++j)
            m = std::max(m, peak[j]);
        peakNow_ = m;
        peakLeft_ -= static_cast<std::int64_t>(take);
        i += take;
        if (peakLeft_ == 0)
            endPeakBucket();
    }

    // The window, in stretches that end where an entry is due or the ring wraps.
    for (std::size_t i = 0; i < frames;) {
        const auto due = static_cast<std::size_t>(nextLevel_ - frameAt_);
        const std::size_t stretch = std::min({frames - i, due, ring_.size() - ringAt_});
        if (stretch == 0) {
            push(sum[i++]);
            continue;
        }
        // What enters the window less what leaves it, in four sums that need not wait on
        // each other.
        float* ring = ring_.data() + ringAt_;
        const float* in = sum + i;
        double change[4] = {0, 0, 0, 0};
        std::size_t j = 0;
        for (; j + 4 <= stretch; j += 4)
            for (std::size_t k = 0; k < 4; ++k)
                change[k] += static_cast<double>(in[j + k]) - ring[j + k];
        for (; j < stretch; ++j)
            change[0] += static_cast<double>(in[j]) - ring[j];
        windowSum_ += (change[0] + change[1]) + (change[2] + change[3]);
        std::memcpy(ring, in, stretch * sizeof(float));
        ringAt_ += stretch;
        frameAt_ += static_cast<std::int64_t>(stretch);
        i += stretch;
        if (ringAt_ == ring_.size())
            ringFull();
    }
    trace_.frames = frameAt_;
}

LevelTrace LevelTraceBuilder::finish()
{
    trace_.frames = frameAt_;
    // The window runs on past the end over zeros, as the reversed reading starts there.
    for (std::int64_t i = 0; i < trace_.window; ++i)
        push(0);
    frameAt_ = trace_.frames;

    if (peakLeft_ != peakBucket_)
        peakFine_.push_back(peakNow_); // the last bucket, partly filled

    // The fine buckets, gathered into the drawn ones.
    const auto buckets = static_cast<std::size_t>(LevelTrace::peakBuckets);
    trace_.peaks.assign(trace_.frames > 0 ? buckets : 0, 0);
    if (trace_.frames > 0) {
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::int64_t from =
                trace_.frames * static_cast<std::int64_t>(b) / static_cast<std::int64_t>(buckets);
            const std::int64_t to = trace_.frames * static_cast<std::int64_t>(b + 1) /
                                    static_cast<std::int64_t>(buckets);
            float peak = 0;
            const auto lo = static_cast<std::size_t>(from / peakBucket_);
            const auto hi = static_cast<std::size_t>(std::max(from, to - 1) / peakBucket_);
            for (std::size_t i = lo; i <= hi && i < peakFine_.size(); ++i)
                peak = std::max(peak, peakFine_[i]);
            trace_.peaks[b] = levelCode(peak);
        }
    }
    peakFine_.clear();
    peakFine_.shrink_to_fit();
    trace_.levels.shrink_to_fit();
    return std::move(trace_);
}

} // namespace velmora
