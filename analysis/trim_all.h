#pragma once

// Trim all: every pause of a file cut down to the silence the person keeps. A pause is a stretch
// that stays at or below the threshold for at least the minimum duration, wherever it lies. Inside
// the file half of the kept silence stays on each side of a cut; at the beginning and the end the
// kept silence is the part next to the sound. Each join fades out and in over a few milliseconds,
// so a kept piece shorter than the two fades is no sound worth keeping: it goes with the pauses
// around it.

#include "analysis/level_trace.h"

#include <cstdint>
#include <vector>

namespace velmora
{

// The fade at each join, in seconds: long enough that the step between two pieces is spread over
// more than a period of the lowest voice (about 80 Hz), short enough to be heard as nothing.
inline constexpr double joinFadeSeconds = 0.005;

struct TrimAllInput {
    std::int64_t frames = 0;
    std::vector<Span> loud;       // frames above the threshold, in order
    std::int64_t minSilence = 1;  // a quieter stretch shorter than this stays
    std::int64_t keptSilence = 0; // of each pause, this much stays
    std::int64_t fade = 0;        // the fade at each join, in frames
};

// The frames that go, in order and apart.
std::vector<Span> trimAllCuts(const TrimAllInput& in);

// The fades of the pieces that stay, as the conversion applies them: a piece starting after a cut
// fades in over its first frames, one ending before a cut fades out over its last.
struct KeptPiece {
    Span span;
    std::int64_t fadeIn = 0;
    std::int64_t fadeOut = 0;
};
std::vector<KeptPiece> keptPieces(const std::vector<Span>& removed, std::int64_t frames,
                                  std::int64_t fade);

} // namespace velmora
