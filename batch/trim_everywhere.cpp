#include "batch/trim_everywhere.h"

#include <algorithm>
#include <limits>

namespace velmora
{

namespace
{

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

// The removed frames, merged as they come in order.
class Removed
{
public:
    void add(std::int64_t begin, std::int64_t end)
    {
        if (begin >= end)
            return;
        if (!spans_.empty() && spans_.back().end >= begin)
            spans_.back().end = std::max(spans_.back().end, end);
        else
            spans_.push_back({begin, end});
    }
    std::vector<Span> take() { return std::move(spans_); }

private:
    std::vector<Span> spans_;
};

// Where the stream is: the loud runs and the zero runs, walked forward.
class Cursor
{
public:
    explicit Cursor(const std::vector<Span>& spans) : spans_(spans) {}

    // Whether `p` is inside a run, and where that state next changes.
    bool inside(std::int64_t p, std::int64_t& change)
    {
        while (at_ < spans_.size() && spans_[at_].end <= p)
            ++at_;
        if (at_ == spans_.size()) {
            change = never;
            return false;
        }
        if (spans_[at_].begin <= p) {
            change = spans_[at_].end;
            return true;
        }
        change = spans_[at_].begin;
        return false;
    }

private:
    const std::vector<Span>& spans_;
    std::size_t at_ = 0;
};

} // namespace

EverywhereOutcome trimEverywhere(const EverywhereInput& in)
{
    const std::int64_t n = in.frames;
    const std::int64_t period = std::max<std::int64_t>(1, in.minSilence);
    const std::int64_t kept = std::max<std::int64_t>(0, in.keptSilence);
    Cursor loudRuns(in.loud), zeroRuns(in.zeroRuns);
    Removed removed;

    std::int64_t blockEnd = in.firstBlock > 0 ? in.firstBlock : never;
    const std::int64_t blockSize = in.blockSize > 0 ? in.blockSize : in.firstBlock;
    bool copying = true;
    bool onePeriod = false;
    std::vector<Span> held; // quiet frames held back, in order
    std::int64_t heldCount = 0;
    std::int64_t silence = 0; // quiet frames that the kept silence may take (at most K)

    auto letThrough = [&] {
        held.clear();
        heldCount = 0;
        silence = 0;
    };
    auto hold = [&](std::int64_t begin, std::int64_t end) {
        if (!held.empty() && held.back().end == begin)
            held.back().end = end;
        else
            held.push_back({begin, end});
        heldCount += end - begin;
        silence = std::min(kept, silence + (end - begin));
    };
    // A period: the held frames go, but for the last `silence` of them.
    auto dropHeld = [&] {
        // The kept ones are the last: count them off from the end, then remove in order.
        std::int64_t keep = silence;
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
            const std::int64_t spare = std::min(keep, it->length());
            keep -= spare;
            it->end -= spare;
        }
        for (const Span& span : held)
            removed.add(span.begin, span.end);
        letThrough();
    };

    std::int64_t p = 0;
    while (p < n) {
        std::int64_t loudChange = never;
        const bool loud = loudRuns.inside(p, loudChange);
        const std::int64_t limit = std::min({loudChange, blockEnd, n});
        // The frame before p filled the holdoff or ended the trim: the filter then leaves the
        // block without raising one_period at its end.
        bool leftCopy = false;
        if (copying) {
            if (loud) {
                if (heldCount > 0 && kept == 0)
                    letThrough();
                onePeriod = true;
                p = limit;
            } else {
                const std::int64_t take = std::min(limit - p, period - heldCount);
                hold(p, p + take);
                p += take;
                if (heldCount >= period) {
                    if (onePeriod) {
                        dropHeld();
                        copying = false;
                    } else {
                        letThrough();
                    }
                    onePeriod = false;
                    leftCopy = true;
                }
            }
        } else {
            // Trimming: frames go until one is not exactly zero, which starts the copying.
            std::int64_t zeroChange = never;
            const bool zero = zeroRuns.inside(p, zeroChange);
            if (zero) {
                const std::int64_t end = std::min(zeroChange, limit);
                removed.add(p, end);
                p = end;
            } else {
                copying = true;
                onePeriod = false;
                p += 1;
                leftCopy = true;
            }
        }
        if (p == blockEnd) {
            if (copying && !leftCopy)
                onePeriod = true;
            blockEnd =
                blockSize > 0 && blockEnd <= never - blockSize ? blockEnd + blockSize : never;
        }
    }
    // At the end, the held frames are let through.
    EverywhereOutcome outcome;
    outcome.removed = removed.take();
    std::int64_t gone = 0;
    for (const Span& span : outcome.removed)
        gone += span.length();
    outcome.framesAfter = n - gone;
    return outcome;
}

} // namespace velmora
