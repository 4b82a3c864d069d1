#pragma once

// What the encoder runs to make the result that playback plays, for the settings and the plan the
// waveform shows: the graph the conversion would run on the same file.

#include "analysis/silence_plan.h"
#include "rules/job_settings.h"

#include <string>

namespace velmora
{

struct PlaybackSource {
    std::string filter;   // the "-af" chain, when `cutGraph` is empty
    std::string cutGraph; // trim all: the cut script (output [cut]), read from a file in memory

    bool operator==(const PlaybackSource&) const = default;
};

// The source for `settings` and their `plan` of a file of `channels` channels. `audioStream` is
// the stream trim all's graph reads ("0:1"); empty takes the file's first audio stream.
PlaybackSource playbackSourceFor(const JobSettings& settings, const Plan& plan, int channels,
                                 const std::string& audioStream = {});

} // namespace velmora
