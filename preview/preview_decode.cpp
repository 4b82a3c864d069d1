/*
 * Decodes a file's audio once into a level trace. TraceDecoding chains a SamplePipe into a
 * WavFloatReader into a LevelTraceBuilder, so the bytes the encoder writes reach the builder as
 * they arrive. prepare wraps the caller's run hooks so that a reader failure stops the run and the
 * end drains the pipe first. decodePreview runs it through runclient, keeps the encoder's banner
 * and output tail, and turns the outcome into a PreviewResult. Calls go open, prepare, runclient,
 * then finish.
 */
#include "preview/preview_decode.h"

#include "analysis/silence_plan.h"

#include "analysis/sample_pipe.h"
#include "analysis/wav_float_reader.h"
#include "encoder/clientpath.h"
#include "encoder/encoder_banner.h"
#include "encoder/runclient.h"
#include "rules/encoder_error.h"

#include <optional>

namespace velmora
{

Command previewCommand(const std::string& clientpath, const std::string& path,
                       const std::string& sink, bool clock)
{
    Command command;
    command.args = {clientpath, "-nostdin"};
    command.text = clientpath + " -nostdin";
    // Progress records are suppressed unless `clock` asks for them.
    if (!clock) {
        command.args.push_back("-nostats");
        command.text += " -nostats";
    }
    command.args.insert(command.args.end(), {"-i", path, "-vn", "-sn", "-dn", "-map_metadata", "-1",
                                             "-c:a", "pcm_f32le", "-f", "wav", sink});
    // The quoted text is for display only; `args` passes the path and sink as single arguments,
    // unquoted.
    command.text +=
        " -i \"" + path + "\" -vn -sn -dn -map_metadata -1 -c:a pcm_f32le -f wav \"" + sink + "\"";
    return command;
}

// Members are built in order, so `samples` can forward to `reader`, and `reader` to `builder`, as
// soon as bytes come.
struct TraceDecoding::Parts {
    std::optional<LevelTraceBuilder> builder;
    WavFloatReader reader{
        [this](int rate, int channels, std::string&) {
            // The builder exists only once a header has given the rate and channels; without one,
            // finish yields nothing.
            builder.emplace(rate, channels, 0);
            return true;
        },
        [this](const float* data, std::size_t frames) { builder->feed(data, frames); }};
    SamplePipe samples{[this](const char* data, std::size_t size) { reader.append(data, size); }};
};

TraceDecoding::TraceDecoding() : parts_(std::make_unique<Parts>()) {}
TraceDecoding::~TraceDecoding() = default;

bool TraceDecoding::open()
{
    return parts_->samples.open();
}

Command TraceDecoding::prepare(const std::string& path, RunHooks& hooks, bool clock)
{
    // A failed reader ends the run with a false result; otherwise the caller's stop decides, and
    // no caller stop means carry on.
    hooks.stop = [this, stop = hooks.stop](bool& result) {
        if (parts_->reader.failed()) {
            result = false;
            return true;
        }
        return stop && stop(result);
    };
    hooks.end = [this, end = hooks.end](RunState& state) {
        ended_ = true;
        exitOk_ = state.normalExit && state.exitCode == 0;
        // Drained before the caller's end runs, so the builder holds every frame the encoder wrote
        // before anyone asks for the trace.
        parts_->samples.drainAll();
        if (end)
            end(state);
    };
    Command command = previewCommand(clientpath(), path, parts_->samples.sink(), clock);
    hooks.inheritedDescriptor = parts_->samples.releaseWriteEnd(); // the run closes our copy
    return command;
}

bool TraceDecoding::streamFailed() const
{
    return parts_->reader.failed() || parts_->samples.readFailed();
}

std::string TraceDecoding::streamError() const
{
    return parts_->reader.failed() ? parts_->reader.error() : "the samples could not be read";
}

std::shared_ptr<const LevelTrace> TraceDecoding::finish()
{
    // Any failed step, or a stream that never gave a header, yields no trace.
    if (!ended_ || !exitOk_ || streamFailed() || !parts_->builder)
        return nullptr;
    return std::make_shared<const LevelTrace>(parts_->builder->finish());
}

PreviewResult decodePreview(const std::string& path, const std::function<bool()>& stopped)
{
    PreviewResult result;
    const RunCodes codes{"preview_1", "preview_2", "preview_3", "preview_4"};
    auto cannot = [&result](std::string reason, std::string detail) {
        result.reason = std::move(reason);
        result.detail = std::move(detail);
        return result;
    };

    TraceDecoding decoding;
    if (!decoding.open())
        return cannot("Cannot be read", "no pipe for the samples");

    OutputTail tail;
    std::string head; // the start of the output, where the banner is
    RunHooks hooks;
    hooks.stop = [&](bool& stopResult) {
        stopResult = false;
        if (stopped && stopped()) {
            result.stopped = true;
            return true;
        }
        return false;
    };
    const std::string encoder = clientpath();
    bool bannerKept = false;
    hooks.chunk = [&](const std::string& chunk, RunState&) {
        tail.add(chunk);
        // The encoder's banner, kept for the probe's helper: the files of a first batch are then
        // described without starting the encoder.
        if (!bannerKept && head.size() < 65536) {
            head += chunk;
            recordEncoderBanner(encoder, head);
            bannerKept = !bannerOf(head).empty();
        }
    };
    // The stamp from before the run is kept only if it still matches afterwards, so a file changed
    // during decoding gets no stamp.
    const std::optional<FileStamp> before = fileStamp(path);
    const Command command = decoding.prepare(path, hooks);
    std::string code;
    runclient(command, hooks, codes, code);

    // A stopped run returns with no reason and no detail: it is not counted as a failure.
    if (result.stopped)
        return result;
    if (decoding.streamFailed())
        return cannot("Cannot be read", decoding.streamError());
    if (!decoding.ended() || !decoding.exitOk())
        return cannot("Cannot be read", errorLine(tail.text()));
    result.trace = decoding.finish();
    // The run ended well but no header ever came, so the file is taken to have no audio.
    if (!result.trace)
        return cannot("No audio", errorLine(tail.text()));
    if (before && fileStamp(path) == before)
        result.stamp = before;
    return result;
}

std::string afterColumnText(const PreviewResult& result, const std::optional<Plan>& plan)
{
    if (!result.trace)
        return result.reason;
    return plan ? afterText(*plan) : "-";
}

} // namespace velmora
