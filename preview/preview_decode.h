#pragma once

// Decoding a file once for the preview: the encoder decodes its audio into 32-bit float samples on
// a pipe of their own, from which the level trace is built as they come; nothing is written to
// disk.

#include "analysis/known_levels.h"
#include "analysis/level_trace.h"
#include "encoder/command.h"
#include "encoder/runclient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora
{

struct PreviewResult {
    std::shared_ptr<const LevelTrace> trace; // nothing when the file could not be read
    std::string reason;                      // a short reason for the list, when it could not
    std::string detail;                      // the encoder's own line
    bool stopped = false;                    // stopped before its end: nothing to show
    // The file as it was read, when it did not change while it was: a conversion may use the
    // trace instead of reading the file again.
    std::optional<FileStamp> stamp;
};

// The decoding command: the same audio stream that a conversion takes, as float WAV to `sink`.
// With `clock`, the encoder prints its progress records as a conversion does.
Command previewCommand(const std::string& clientpath, const std::string& path,
                       const std::string& sink, bool clock = false);

// One decoding run of a file into a level trace: the samples come through a pipe of their own
// while runclient runs the command. The preview and the conversion's trim all decode through it,
// so that both plan from the same samples.
class TraceDecoding
{
public:
    TraceDecoding();
    ~TraceDecoding();

    // False when no pipe can be had.
    bool open();
    // The command for `path`, and the hooks' stop and end wrapped: a stream that is not float WAV
    // stops the run at once, and the end drains what the encoder wrote. Call once, just before
    // runclient.
    Command prepare(const std::string& path, RunHooks& hooks, bool clock = false);

    // After the run: whether it ended by itself with status 0, and why the stream failed.
    bool ended() const { return ended_; }
    bool exitOk() const { return exitOk_; }
    bool streamFailed() const;
    std::string streamError() const;
    // The trace, once the run has ended well and the stream held audio; nothing otherwise.
    std::shared_ptr<const LevelTrace> finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    bool ended_ = false, exitOk_ = false;
};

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
