#pragma once

// How the encoder carries out a trim all's cuts: a filter graph, read from a script since a long
// file's list outgrows a command line. The input's audio is split at every edge of a cut
// (asegment counts samples, so the cuts land exactly where the plan put them, whatever the
// decoder's blocks), each kept piece fades in and out at its joins, the removed pieces end in a
// null sink and the kept ones are joined in order.

#include "analysis/trim_all.h"
#include "rules/ffinfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora
{

// The graph for a stream of `frames` frames, read from the stream labelled `input` ("0:0") and
// written to the label [cut]. `rate`, when above 0, resamples the joined stream at the end. A list
// that keeps nothing gives an empty stream.
std::string cutScript(const std::vector<KeptPiece>& pieces, std::int64_t frames,
                      const std::string& input, int rate);

// The graph that carries out a trim all's cuts for this file and output (cutScript): read from
// the file's audio stream, or from the decoded stream that a decoding run feeds, and resampled as
// the output's format needs.
std::string cutScriptFor(const Tffinfo& ffinfo, const std::string& outputPath,
                         const std::vector<KeptPiece>& pieces, std::int64_t frames, bool fed);

} // namespace velmora
