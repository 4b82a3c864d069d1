#pragma once

// What the settings will do to a file, worked out from its level trace: the frames that go, the
// silence that is added, the length after. The "After" column and the waveform's shading both
// come from this one computation.

#include "batch/job_settings.h"
#include "batch/level_trace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora
{

struct Plan {
    int rate = 0;
    std::int64_t framesBefore = 0;
    std::int64_t framesAfter = 0;
    std::vector<Span> removed;     // frames of the file that the output lacks, in order
    std::int64_t addedBegin = 0;   // frames of silence added before the file
    std::int64_t addedEnd = 0;     // and after it

    double secondsBefore() const;
    double secondsAfter() const;
    double secondsRemoved() const; // removed frames, in seconds
};

// The plan for these settings, as the conversion would carry them out; nothing when the encoder
// would refuse the settings' texts (the conversion then reports the refusal).
std::optional<Plan> planFor(const LevelTrace& trace, const JobSettings& settings);

// The column's text: the length after and the change, "2:47.30 (-25.10 s)", "0:12.00 (+2.00 s)".
std::string afterText(const Plan& plan);

// The waveform's figures in words: "removes 25.10 s in 7 places; 2:47.30 remain",
// "adds 1.00 s at the beginning; 0:13.00 in all".
std::string planDescription(const Plan& plan);

// A length as the column shows it: "m:ss.cc", "h:mm:ss.cc" from an hour.
std::string lengthText(double seconds);

} // namespace velmora
