#pragma once

// Positions between a file's own timeline (the waveform's) and the timeline of the result that a
// plan describes: the padding modes add silence before the file, the trims take frames out.
// Frames are the file's, at the plan's rate, unless said otherwise.

#include "analysis/silence_plan.h"

#include <cstdint>
#include <vector>

namespace velmora
{

// The result's frame where the file's frame `fileFrame` is heard. A frame that the plan removes
// goes to the join that takes its place. Within [0, framesAfter].
std::int64_t resultFrameOf(const Plan& plan, std::int64_t fileFrame);

// The file's frame heard at the result's frame `resultFrame`; in added silence, the file's
// nearest end. Within [0, framesBefore].
std::int64_t fileFrameOf(const Plan& plan, std::int64_t resultFrame);

// The result's frame, under the new plan, of what is heard at `resultFrame` under the old one: a
// field changed while playing, playback goes on from the same sound.
std::int64_t samePlace(const Plan& before, const Plan& after, std::int64_t resultFrame);

// The waveform draws the silence added before the file, the file, and the silence added after:
// the frame of that timeline where the result's frame `resultFrame` is drawn (a trim's result
// runs over the file's frames it keeps), and the result's frame a click at `stripFrame` starts
// from (a click on a cut starts at its join).
std::int64_t stripFrameOf(const Plan& plan, std::int64_t resultFrame);
std::int64_t resultFrameOfStrip(const Plan& plan, std::int64_t stripFrame);

// The result's frames where the removed pieces were, in order: each cut's join. A cut at an end
// of the file has its join at that end of the result.
std::vector<std::int64_t> joinsOf(const Plan& plan);

// The stretches of the result that "Play cuts" plays, in playback frames: `around` frames on each
// side of each join, within the result's `total` frames, one per join and in order.
struct JoinRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool operator==(const JoinRange&) const = default;
};
std::vector<JoinRange> joinRanges(const std::vector<std::int64_t>& joins, std::int64_t total,
                                  std::int64_t around);

// Between the plan's rate and the playback rate (rules/playback_command.h), to the nearest frame.
std::int64_t playbackFrameOf(std::int64_t planFrame, int planRate);
std::int64_t planFrameOf(std::int64_t playbackFrame, int planRate);

} // namespace velmora
