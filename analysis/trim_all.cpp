/*
 * Works out which frames trim all removes, given a trace's loud runs, and the fades of the pieces
 * that stay. trimAllCuts turns each quiet gap that is long enough into a cut with cutOf. It then
 * folds any kept piece shorter than two fades into the cuts beside it. keptPieces takes those cuts
 * and gives each remaining piece a fade-in after a cut and a fade-out before one.
 */
#include "analysis/trim_all.h"

#include <algorithm>

namespace velmora
{

namespace
{

// Keeps the list ordered and apart: an empty span is dropped, and a span touching the last one
// extends it.
void add(std::vector<Span>& spans, Span span)
{
    if (span.begin >= span.end)
        return;
    if (!spans.empty() && spans.back().end >= span.begin)
        spans.back().end = std::max(spans.back().end, span.end);
    else
        spans.push_back(span);
}

// The cut of one quiet stretch [a, b), before short pieces are looked at.
Span cutOf(Span quiet, std::int64_t frames, std::int64_t kept)
{
    if (quiet.begin == 0 && quiet.end == frames)
        return {std::min(kept, frames), frames}; // no sound at all: the kept silence stays
    if (quiet.begin == 0)
        return {0, quiet.end - kept};
    if (quiet.end == frames)
        return {quiet.begin + kept, frames};
    // With an odd kept silence, the extra frame stays after the cut: kept 5 on quiet [100, 200)
    // cuts [102, 197).
    const std::int64_t before = kept / 2;
    return {quiet.begin + before, quiet.end - (kept - before)};
}

} // namespace

std::vector<Span> trimAllCuts(const TrimAllInput& in)
{
    const std::int64_t n = std::max<std::int64_t>(0, in.frames);
    const std::int64_t minSilence = std::max<std::int64_t>(1, in.minSilence);
    const std::int64_t kept = std::max<std::int64_t>(0, in.keptSilence);
    const std::int64_t minPiece = std::max<std::int64_t>(1, 2 * in.fade);

    std::vector<Span> cuts;
    std::int64_t at = 0;
    auto quiet = [&](std::int64_t begin, std::int64_t end) {
        begin = std::max(begin, at);
        end = std::min(end, n);
        // A stretch no longer than the kept silence stays whole, because cutOf would give it an
        // empty or reversed cut.
        if (end - begin >= minSilence && end - begin > kept)
            add(cuts, cutOf({begin, end}, n, kept));
    };
    for (const Span& loud : in.loud) {
        quiet(at, loud.begin);
        at = std::max(at, std::min(loud.end, n));
    }
    quiet(at, n);

    // A piece that a cut borders and that is too short for its fades goes with its neighbours.
    std::vector<Span> merged;
    std::int64_t keptFrom = 0;
    for (const Span& cut : cuts) {
        // A short piece before the first cut goes too, since keptFrom starts at 0; touching cuts
        // leave no piece between them.
        if (cut.begin - keptFrom < minPiece && keptFrom < cut.begin)
            add(merged, {keptFrom, cut.begin});
        add(merged, cut);
        keptFrom = cut.end;
    }
    if (!merged.empty() && keptFrom < n && n - keptFrom < minPiece)
        add(merged, {keptFrom, n});
    return merged;
}

std::vector<KeptPiece> keptPieces(const std::vector<Span>& removed, std::int64_t frames,
                                  std::int64_t fade)
{
    std::vector<KeptPiece> pieces;
    std::int64_t at = 0;
    auto keep = [&](std::int64_t begin, std::int64_t end) {
        if (begin >= end)
            return;
        KeptPiece piece{{begin, end}};
        // The fades are capped at half the piece so they never overlap: a 6-frame piece with fade
        // 5 gets 3 each.
        const std::int64_t room = (end - begin) / 2;
        if (begin > 0)
            piece.fadeIn = std::min(fade, room);
        if (end < frames)
            piece.fadeOut = std::min(fade, room);
        pieces.push_back(piece);
    };
    for (const Span& cut : removed) {
        keep(at, cut.begin);
        at = cut.end;
    }
    keep(at, frames);
    return pieces;
}

} // namespace velmora
