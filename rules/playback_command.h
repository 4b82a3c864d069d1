#pragma once

// The command that plays a file as a conversion would write it: the encoder runs the result's own
// graph and writes raw samples in one fixed format to a pipe, from a position of the result on.
// Nothing is written to disk.

#include "encoder/command.h"

#include <cstdint>
#include <string>

namespace velmora
{

// What the encoder writes for playback, whatever the file: one format for the sound output.
inline constexpr int playbackRate = 48000;
inline constexpr int playbackChannels = 2;
inline constexpr int playbackFrameBytes = playbackChannels * 4; // 32-bit float samples

// A stretch of the result in playback frames: from `begin` up to `end`, or to its end when `end`
// is negative.
struct PlaybackRange {
    std::int64_t begin = 0;
    std::int64_t end = -1;

    bool operator==(const PlaybackRange&) const = default;
};

// What follows the result's graph: the playback rate, then the range. atrim counts the samples it
// has seen, so the range lands on the result's own samples whatever the decoder's blocks.
std::string playbackTail(const PlaybackRange& range);

// A trim all's graph (cutScript, output [cut]) with the tail as its last chain, whose output is
// [play]: "-af" cannot follow a complex graph on the same stream.
std::string playbackScript(const std::string& cutGraph, const PlaybackRange& range);

// The command for `path`: through the "-af" chain `filter` and the tail, or, when `scriptPath`
// is given, through the graph of that script (playbackScript), as float samples to `sink`
// ("pipe:N").
Command playbackCommand(const std::string& clientpath, const std::string& path,
                        const std::string& filter, const std::string& scriptPath,
                        const PlaybackRange& range, const std::string& sink);

} // namespace velmora
