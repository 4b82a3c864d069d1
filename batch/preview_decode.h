#pragma once

// Decoding a file once for the preview: the encoder decodes its audio into 32-bit float samples on
// a pipe of their own, from which the level trace is built as they come; nothing is written to
// disk. A branch of the filter graph reports the decoder's first two blocks, whose lengths
// silenceremove's trim-everywhere depends on.

#include "batch/level_trace.h"
#include "encoder/command.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora
{

struct PreviewResult {
    std::shared_ptr<const LevelTrace> trace; // nothing when the file could not be read
    std::string reason;                      // a short reason for the list, when it could not
    std::string detail;                      // the encoder's own line
    bool stopped = false;                    // stopped before its end: nothing to show
};

// The decoding command: the same audio stream that a conversion takes, as float WAV to `sink`.
Command previewCommand(const std::string& clientpath, const std::string& path,
                       const std::string& sink);

// The frames of the decoder's first two blocks, from the encoder's report of them
// ("nb_samples:1152"); nothing for a block not (wholly) reported yet.
struct DecoderBlocks {
    std::optional<std::int64_t> first, second;
};
DecoderBlocks decoderBlocks(std::string_view output);

struct Plan;

// What the list's "After" column shows for a file worked out, as the dry run prints it too: the
// length after and the change ("2:47.30 (-25.10 s)") of the settings' plan for its trace, "-"
// without a plan (settings that the encoder would refuse), or the short reason why the file could
// not be read.
std::string afterColumnText(const PreviewResult& result, const std::optional<Plan>& plan);

// Decodes `path` through runclient (the encoder in its own process group, ended on every way out).
// `stopped` is asked at every pass of the run; returning true ends it at once. Runs in any thread
// that may run an event loop.
PreviewResult decodePreview(const std::string& path, const std::function<bool()>& stopped);

} // namespace velmora
