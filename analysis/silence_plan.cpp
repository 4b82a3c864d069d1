#include "analysis/silence_plan.h"

#include "analysis/end_scan.h"
#include "analysis/noise_floor.h"
#include "analysis/trim_all.h"
#include "rules/audio_filter.h"
#include "rules/silence_threshold.h"
#include "rules/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace velmora
{

namespace
{

// Adds a span at the end of an ordered list, joined to the last one when they touch.
void append(std::vector<Span>& spans, Span span)
{
    if (span.begin >= span.end)
        return;
    if (!spans.empty() && spans.back().end >= span.begin) {
        spans.back().end = std::max(spans.back().end, span.end);
        return;
    }
    spans.push_back(span);
}

std::int64_t total(const std::vector<Span>& spans)
{
    std::int64_t sum = 0;
    for (const Span& s : spans)
        sum += s.length();
    return sum;
}

// Runs in order, joined where they touch, within [0, frames).
std::vector<Span> normalized(std::vector<Span> spans, std::int64_t frames)
{
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Span> out;
    for (const Span& s : spans)
        append(out, {std::max<std::int64_t>(s.begin, 0), std::min(s.end, frames)});
    return out;
}

// The frames of [0, frames) outside the ordered spans.
std::vector<Span> complement(const std::vector<Span>& kept, std::int64_t frames)
{
    std::vector<Span> out;
    std::int64_t at = 0;
    for (const Span& s : kept) {
        append(out, {at, s.begin});
        at = s.end;
    }
    append(out, {at, frames});
    return out;
}

// The trim of the beginning (start_periods=1): it ends in the first run of at least `minRun` loud
// frames with a quiet frame before it (a run from the first frame has none, so it goes, however
// long), and lets through the last `keptSilence` quiet frames that it passed, wherever they were.
struct BeginCut {
    bool found = false;
    std::int64_t trigger = 0; // the first frame of that run: everything from here on is kept
    std::vector<Span> kept;   // the quiet frames before it that are kept
};

BeginCut beginCut(const std::vector<Span>& loud, std::int64_t minRun, std::int64_t keptSilence)
{
    BeginCut cut;
    std::size_t i = 0;
    while (i < loud.size() && (loud[i].begin == 0 || loud[i].length() < minRun))
        ++i;
    if (i == loud.size())
        return cut;
    cut.found = true;
    cut.trigger = loud[i].begin;
    // Back from the run over the gaps between the loud runs before it.
    std::vector<Span> backwards;
    std::int64_t wanted = keptSilence;
    std::int64_t end = cut.trigger;
    for (std::size_t j = i; wanted > 0; --j) {
        const std::int64_t gapBegin = j > 0 ? loud[j - 1].end : 0;
        const std::int64_t take = std::min(wanted, end - gapBegin);
        if (take > 0)
            backwards.push_back({end - take, end});
        wanted -= take;
        if (j == 0)
            break;
        end = loud[j - 1].begin;
    }
    cut.kept.assign(backwards.rbegin(), backwards.rend());
    return cut;
}

// The end trim as the conversion places it (EndScanner): after the last run of at least `minRun`
// loud frames that has a quiet frame after it, plus up to `keptSilence` of the quiet frames after
// that run. Positions are those of the stream that the end trim reads.
std::int64_t endCut(const std::vector<Span>& loud, std::int64_t length, std::int64_t minRun,
                    std::int64_t keptSilence)
{
    std::int64_t loudAfter = 0;
    for (std::size_t i = loud.size(); i-- > 0;) {
        if (loud[i].length() >= minRun && loud[i].end < length) {
            const std::int64_t quietAfter = length - loud[i].end - loudAfter;
            return loud[i].end + std::min(keptSilence, quietAfter);
        }
        loudAfter += loud[i].length();
    }
    return 0;
}

// The loud runs of the file as they fall in a stream made of these pieces of it, in stream
// positions. A frame keeps the loudness it has in the file: where the stream joins pieces that
// were apart, the window of the frames just before the join would see other frames than in the
// file, which is not followed.
std::vector<Span> onStream(const std::vector<Span>& pieces, const std::vector<Span>& loud)
{
    std::vector<Span> out;
    std::int64_t at = 0;
    for (const Span& piece : pieces) {
        auto k = std::upper_bound(loud.begin(), loud.end(), piece.begin,
                                  [](std::int64_t f, const Span& s) { return f < s.end; });
        for (; k != loud.end() && k->begin < piece.end; ++k)
            append(out, {at + std::max(k->begin, piece.begin) - piece.begin,
                         at + std::min(k->end, piece.end) - piece.begin});
        at += piece.length();
    }
    return out;
}

// The file's frames of the stream's first `count` frames.
std::vector<Span> streamHead(const std::vector<Span>& pieces, std::int64_t count)
{
    std::vector<Span> out;
    for (const Span& piece : pieces) {
        if (count <= 0)
            break;
        const std::int64_t take = std::min(count, piece.length());
        append(out, {piece.begin, piece.begin + take});
        count -= take;
    }
    return out;
}

std::int64_t centiseconds(double seconds)
{
    // Half to even, as the program rounds elsewhere.
    return static_cast<std::int64_t>(std::nearbyint(std::max(0.0, seconds) * 100));
}

std::string secondsText(std::int64_t centi)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(centi / 100),
                  static_cast<long long>(centi % 100));
    return buffer;
}

std::string centiLengthText(std::int64_t centi)
{
    const long long hours = centi / 360000, minutes = centi / 6000 % 60, seconds = centi / 100 % 60,
                    hundredths = centi % 100;
    char buffer[64];
    if (hours > 0)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld.%02lld", hours, minutes, seconds,
                      hundredths);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld.%02lld", minutes, seconds, hundredths);
    return buffer;
}

double secondsOf(std::int64_t frames, int rate)
{
    return rate > 0 ? static_cast<double>(frames) / rate : 0.0;
}

} // namespace

double Plan::secondsBefore() const
{
    return secondsOf(framesBefore, rate);
}

double Plan::secondsAfter() const
{
    return secondsOf(framesAfter, rate);
}

double Plan::secondsRemoved() const
{
    return secondsOf(total(removed), rate);
}

Plan trimPlan(Mode mode, const TrimInput& input)
{
    const std::int64_t frames = std::max<std::int64_t>(0, input.frames);
    const std::int64_t minRun = std::max<std::int64_t>(1, input.minSound);
    const std::int64_t kept = std::max<std::int64_t>(0, input.keptSilence);
    Plan plan;
    plan.framesBefore = frames;
    if (mode == Mode::padBegin || mode == Mode::padEnd || mode == Mode::padBoth) {
        plan.framesAfter = frames;
        return plan;
    }

    // The stream that the end trim reads, as pieces of the file.
    std::vector<Span> pieces;
    if (mode == Mode::trimBegin || mode == Mode::trimBoth) {
        const BeginCut cut = beginCut(normalized(input.loud, frames), minRun, kept);
        if (cut.found) {
            pieces = cut.kept;
            pieces.push_back({cut.trigger, frames});
        }
        if (mode == Mode::trimBegin) {
            plan.framesAfter = total(pieces);
            plan.removed = complement(pieces, frames);
            return plan;
        }
    } else if (frames > 0) {
        pieces.push_back({0, frames});
    }

    const std::int64_t length = total(pieces);
    const std::vector<Span> loud = onStream(pieces, normalized(input.loudBackward, frames));
    plan.framesAfter = endCut(loud, length, minRun, kept);
    plan.removed = complement(streamHead(pieces, plan.framesAfter), frames);
    return plan;
}

std::optional<std::int64_t> delayFrames(const Seconds& seconds, int rate)
{
    // adelay reads the milliseconds written into the filter as a float and truncates
    // delay * rate / 1000, all in single precision.
    if (rate <= 0)
        return std::nullopt;
    const std::string ms = delayMilliseconds(seconds);
    float delay = 0;
    const auto [end, ec] = std::from_chars(ms.data(), ms.data() + ms.size(), delay);
    if (ec != std::errc() || end != ms.data() + ms.size())
        return std::nullopt;
    const float frames = delay * static_cast<float>(rate) / 1000.0f;
    if (!(frames > -1.0f) || frames >= 9.0e18f)
        return std::nullopt; // negative delays and overflowing ones are refused
    return static_cast<std::int64_t>(frames);
}

std::optional<std::int64_t> padFrames(const Seconds& seconds, int rate)
{
    if (rate <= 0)
        return std::nullopt;
    return samplesAt(seconds.microseconds, rate);
}

std::optional<Plan> planFor(const LevelTrace& trace, const JobSettings& settings)
{
    const Mode mode = settings.mode;
    const int rate = trace.rate;
    const std::int64_t frames = std::max<std::int64_t>(0, trace.frames);
    if (rate <= 0)
        return std::nullopt;

    if (!trims(mode)) {
        Plan plan;
        plan.rate = rate;
        plan.padding = true;
        plan.framesBefore = frames;
        if (mode != Mode::padEnd) {
            const auto added = delayFrames(settings.padBegin, rate);
            if (!added)
                return std::nullopt;
            plan.addedBegin = *added;
        }
        if (mode != Mode::padBegin)
            plan.addedEnd = *padFrames(settings.padEnd, rate);
        plan.framesAfter = frames + plan.addedBegin + plan.addedEnd;
        return plan;
    }

    const auto timing =
        endTiming(settings.minimumSound.microseconds, settings.keptSilence.microseconds, rate);
    if (!timing)
        return std::nullopt;
    const double floor = noiseFloorDecibels(trace);
    const Threshold chosen = thresholdFor(floor, settings.threshold);
    const double threshold = thresholdLevel(chosen);
    const auto finish = [&](Plan plan) {
        plan.rate = rate;
        plan.floorDecibels = floor;
        plan.threshold = chosen;
        return plan;
    };

    if (mode == Mode::trimAll) {
        // The level of a frame is that of the window centred on it, so that a sound keeps as much
        // of its lead-in as of its tail.
        TrimAllInput in;
        in.frames = frames;
        in.loud = loudSpans(trace, threshold, trace.window / 2);
        in.minSilence = timing->minSound;
        in.keptSilence = timing->keptSilence;
        in.fade = std::llround(joinFadeSeconds * rate);
        Plan plan;
        plan.framesBefore = frames;
        plan.removed = trimAllCuts(in);
        plan.framesAfter = frames - total(plan.removed);
        plan.fade = in.fade;
        return finish(std::move(plan));
    }

    TrimInput input;
    input.frames = frames;
    input.minSound = timing->minSound;
    input.keptSilence = timing->keptSilence;
    if (mode != Mode::trimEnd)
        input.loud = loudSpans(trace, threshold, Direction::forward);
    if (mode == Mode::trimEnd || mode == Mode::trimBoth)
        input.loudBackward = loudSpans(trace, threshold, Direction::backward);
    return finish(trimPlan(mode, input));
}

std::string lengthText(double seconds)
{
    return centiLengthText(centiseconds(seconds));
}

std::string afterText(const Plan& plan)
{
    if (plan.floorAboveThreshold() && plan.removed.empty())
        return "nothing to cut: floor " + floorText(plan.floorDecibels);
    const std::int64_t after = centiseconds(plan.secondsAfter());
    const std::int64_t change = after - centiseconds(plan.secondsBefore());
    const char* sign = change > 0 ? "+" : change < 0 ? "-" : "";
    return centiLengthText(after) + " (" + sign + secondsText(change < 0 ? -change : change) +
           " s)";
}

std::string planDescription(const Plan& plan)
{
    const std::int64_t before = centiseconds(plan.secondsBefore());
    const std::int64_t after = centiseconds(plan.secondsAfter());
    if (plan.padding) {
        std::string added;
        if (plan.addedBegin > 0)
            added = secondsText(centiseconds(secondsOf(plan.addedBegin, plan.rate))) +
                    " s at the beginning";
        if (plan.addedEnd > 0)
            added += (added.empty() ? "" : " and ") +
                     secondsText(centiseconds(secondsOf(plan.addedEnd, plan.rate))) +
                     " s at the end";
        return "adds " + (added.empty() ? std::string("nothing") : added) + "; " +
               centiLengthText(after) + " in all";
    }
    if (plan.framesAfter == 0 && plan.framesBefore > 0)
        return "removes everything (" + centiLengthText(before) + ")";
    if (plan.removed.empty())
        return "removes nothing; " + centiLengthText(after) + " remain";
    const std::size_t places = plan.removed.size();
    return "removes " + secondsText(std::max<std::int64_t>(0, before - after)) + " s in " +
           std::to_string(places) + (places == 1 ? " place; " : " places; ") +
           centiLengthText(after) + " remain";
}

} // namespace velmora
