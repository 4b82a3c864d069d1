#include "analysis/plan_timeline.h"

#include "rules/playback_command.h"

#include <algorithm>

namespace velmora
{

namespace
{

std::int64_t rescaled(std::int64_t frame, std::int64_t to, std::int64_t from)
{
    if (from <= 0)
        return 0;
    // Rounded half up; the products stay far inside 64 bits for any file's length.
    const __int128 scaled = static_cast<__int128>(frame) * to;
    return static_cast<std::int64_t>((scaled * 2 + from) / (2 * static_cast<__int128>(from)));
}

} // namespace

std::int64_t resultFrameOf(const Plan& plan, std::int64_t fileFrame)
{
    const std::int64_t frame = std::clamp<std::int64_t>(fileFrame, 0, plan.framesBefore);
    if (plan.padding)
        return plan.addedBegin + frame;
    std::int64_t removedBefore = 0;
    for (const Span& cut : plan.removed) {
        if (cut.begin >= frame)
            break;
        removedBefore += std::min(cut.end, frame) - cut.begin;
    }
    return std::clamp<std::int64_t>(frame - removedBefore, 0, plan.framesAfter);
}

std::int64_t fileFrameOf(const Plan& plan, std::int64_t resultFrame)
{
    const std::int64_t frame = std::clamp<std::int64_t>(resultFrame, 0, plan.framesAfter);
    if (plan.padding)
        return std::clamp<std::int64_t>(frame - plan.addedBegin, 0, plan.framesBefore);
    // Walk the kept pieces between the cuts until `frame` of them have gone by; a frame at a join
    // is the first of the piece after it.
    std::int64_t left = frame;
    std::int64_t at = 0;
    for (const Span& cut : plan.removed) {
        const std::int64_t kept = cut.begin - at;
        if (left < kept)
            return at + left;
        left -= kept;
        at = cut.end;
    }
    return std::min(at + left, plan.framesBefore);
}

std::int64_t samePlace(const Plan& before, const Plan& after, std::int64_t resultFrame)
{
    // The two plans come from the same trace, so their file frames are the same frames.
    return resultFrameOf(after, fileFrameOf(before, resultFrame));
}

std::int64_t stripFrameOf(const Plan& plan, std::int64_t resultFrame)
{
    if (plan.padding)
        return std::clamp<std::int64_t>(resultFrame, 0, plan.framesAfter);
    return fileFrameOf(plan, resultFrame);
}

std::int64_t resultFrameOfStrip(const Plan& plan, std::int64_t stripFrame)
{
    if (plan.padding)
        return std::clamp<std::int64_t>(stripFrame, 0, plan.framesAfter);
    return resultFrameOf(plan, stripFrame);
}

std::vector<std::int64_t> joinsOf(const Plan& plan)
{
    std::vector<std::int64_t> joins;
    if (plan.padding)
        return joins;
    for (const Span& cut : plan.removed)
        joins.push_back(resultFrameOf(plan, cut.begin));
    return joins;
}

std::vector<JoinRange> joinRanges(const std::vector<std::int64_t>& joins, std::int64_t total,
                                  std::int64_t around)
{
    std::vector<JoinRange> ranges;
    for (const std::int64_t join : joins) {
        const JoinRange range{std::clamp<std::int64_t>(join - around, 0, total),
                              std::clamp<std::int64_t>(join + around, 0, total)};
        // A join at an end of an empty result has nothing around it to hear.
        if (range.begin < range.end)
            ranges.push_back(range);
    }
    return ranges;
}

std::int64_t playbackFrameOf(std::int64_t planFrame, int planRate)
{
    return rescaled(planFrame, playbackRate, planRate);
}

std::int64_t planFrameOf(std::int64_t playbackFrame, int planRate)
{
    return rescaled(playbackFrame, planRate, playbackRate);
}

} // namespace velmora
