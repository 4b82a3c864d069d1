#pragma once

// What silenceremove's trim everywhere (stop_periods=-1) keeps of a stream, worked out run by run.
//
// The filter copies sound and holds each quiet frame back. A quiet run of D frames (stop_duration)
// ends the copying ("a period") only if one_period is raised: by a loud frame, or at the end of
// each of the decoder's blocks that ends while copying. Then the held frames go, but for the last
// K (stop_silence), and the filter trims: with start_threshold left at 0 there, the first frame
// that is not exactly zero counts as sound and copying starts again, one_period back to 0. Without
// one_period, D held frames are let through and the count starts again. So on a recording with a
// noise floor, each block loses about D frames of a long silence and keeps the rest; digital
// silence goes whole. With K == 0 a loud frame lets the held frames through first; with K > 0 they
// stay held, and short silences go with the next period. At the end, the held frames are let
// through.
//
// Not replayed: the restart clears the detection window, so sound within 20 ms after a restart is
// measured a little lower than the levels say.

#include "batch/level_trace.h"

#include <cstdint>
#include <vector>

namespace velmora
{

struct EverywhereInput {
    std::int64_t frames = 0;
    std::vector<Span> loud;       // frames whose level is above the threshold, in order
    std::vector<Span> zeroRuns;   // frames that are exactly zero, in order
    std::int64_t minSilence = 0;  // D, stop_duration in frames
    std::int64_t keptSilence = 0; // K, stop_silence in frames
    std::int64_t firstBlock = 0;  // the decoder's first block; 0: unknown (one block)
    std::int64_t blockSize = 0;   // each later block; 0: unknown
};

struct EverywhereOutcome {
    std::vector<Span> removed; // in order, apart
    std::int64_t framesAfter = 0;
};

EverywhereOutcome trimEverywhere(const EverywhereInput& in);

} // namespace velmora
