#pragma once

#include <cstdint>

namespace velmora
{

// Where the conversion of an end mode stops, as the end's analysis found it: the count of samples
// kept of the stream that reaches atrim (the decoded input, or its beginning-trimmed form).
struct EndCut {
    std::int64_t endSample = 0;
    int sampleRate = 0;
    // The decoded format changes midway: the encoder rebuilds its filters there, so the count
    // holds only for a stream decoded beforehand (by endAnalysisCommand, feeding the conversion).
    bool formatChanges = false;

    bool operator==(const EndCut&) const = default;
};

// The length in seconds of what the conversion writes.
inline long double cutSeconds(const EndCut& cut)
{
    return cut.sampleRate > 0 ? static_cast<long double>(cut.endSample) / cut.sampleRate : 0;
}

} // namespace velmora
