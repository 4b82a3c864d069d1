/*
 * Decodes a file's audio once for the preview and builds its level trace without writing to disk.
 * previewCommand gives the encoder's arguments and a printable text. decodePreview runs that
 * command through runclient: sample bytes go from a SamplePipe to a WavFloatReader and then into a
 * LevelTraceBuilder, while decoderBlocks reads the first two block lengths from the encoder's text
 * output. The builder exists only once the reader has reported a rate and channels, so a file with
 * no audio leaves it empty. afterColumnText turns a result and an optional plan into the list's
 * column text.
 */
#include "batch/preview_decode.h"

#include "batch/silence_plan.h"

#include "batch/encoder_error.h"
#include "batch/sample_pipe.h"
#include "batch/wav_float_reader.h"
#include "encoder/clientpath.h"
#include "encoder/encoder_banner.h"
#include "encoder/runclient.h"

#include <charconv>
#include <vector>

namespace velmora
{

namespace
{

// The report of the first two blocks only: the other branch carries the audio on.
constexpr const char* firstBlockGraph =
    "asplit[a][b];[b]aselect=lt(n\\,2),ashowinfo,anullsink;[a]anull";

} // namespace

Command previewCommand(const std::string& clientpath, const std::string& path,
                       const std::string& sink)
{
    Command command;
    command.args = {clientpath,      "-nostdin", "-nostats", "-i",        path,
                    "-vn",           "-sn",      "-dn",      "-af",       firstBlockGraph,
                    "-map_metadata", "-1",       "-c:a",     "pcm_f32le", "-f",
                    "wav",           sink};
    // This text is only for showing and quotes the path and the sink, while args passes each of
    // them as one argument, unquoted.
    command.text = clientpath + " -nostdin -nostats -i \"" + path + "\" -vn -sn -dn -af " +
                   firstBlockGraph + " -map_metadata -1 -c:a pcm_f32le -f wav \"" + sink + "\"";
    return command;
}

// Each search starts after the previous number, so the second " nb_samples:" found is the second
// block: "nb_samples:1152 ... nb_samples:1152\n" gives 1152 and 1152. A number that runs to the
// end of the text may still be cut short, so it stays unset until later output completes it.
DecoderBlocks decoderBlocks(std::string_view output)
{
    constexpr std::string_view key = " nb_samples:";
    DecoderBlocks blocks;
    std::size_t from = 0;
    for (auto* block : {&blocks.first, &blocks.second}) {
        const auto at = output.find(key, from);
        if (at == std::string_view::npos)
            break;
        const char* begin = output.data() + at + key.size();
        const char* end = output.data() + output.size();
        std::int64_t frames = 0;
        const auto [next, error] = std::from_chars(begin, end, frames);
        if (error != std::errc() || next == begin || next == end || frames < 0)
            break; // not all of the number is in yet
        *block = frames;
        from = static_cast<std::size_t>(next - output.data());
    }
    return blocks;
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

    std::optional<LevelTraceBuilder> builder;
    WavFloatReader reader(
        [&builder](int rate, int channels, std::string&) {
            // The rate and channels arrive before any samples, so the second callback below always
            // finds the builder in place.
            builder.emplace(rate, channels, 0);
            return true;
        },
        [&builder](const float* data, std::size_t frames) { builder->feed(data, frames); });

    SamplePipe samples(
        [&reader](const char* data, std::size_t size) { reader.append(data, size); });
    if (!samples.open())
        return cannot("Cannot be read", "no pipe for the samples");

    OutputTail tail;
    std::string head; // the start of the output, where the first block is reported
    DecoderBlocks blocks;
    bool ended = false, exitOk = false;
    RunHooks hooks;
    // Returning true ends the run, both on the caller's stop and on a reader failure, after which
    // no more samples can be used.
    hooks.stop = [&](bool& stopResult) {
        stopResult = false;
        if (stopped && stopped()) {
            result.stopped = true;
            return true;
        }
        return reader.failed();
    };
    const std::string encoder = clientpath();
    bool bannerKept = false;
    hooks.chunk = [&](const std::string& chunk, RunState&) {
        tail.add(chunk);
        // The head grows only until both blocks are known or 64 KiB have come. decoderBlocks reads
        // the whole head again on each chunk, so a number split across two chunks is read once it
        // is complete.
        if (!blocks.second && head.size() < 65536) {
            head += chunk;
            blocks = decoderBlocks(head);
            // The encoder's banner, kept for the probe's helper: the files of a first batch are
            // then described without starting the encoder.
            if (!bannerKept) {
                // This is tried again with the growing head until bannerOf finds a banner in it.
                recordEncoderBanner(encoder, head);
                bannerKept = !bannerOf(head).empty();
            }
        }
    };
    hooks.end = [&](RunState& state) {
        ended = true;
        exitOk = state.normalExit && state.exitCode == 0;
        // The pipe is drained when the run ends, so samples still in it reach the reader before
        // the checks below.
        samples.drainAll();
    };
    const Command command = previewCommand(encoder, path, samples.sink());
    hooks.inheritedDescriptor = samples.releaseWriteEnd();
    std::string code;
    runclient(command, hooks, codes, code);

    // Checks go from most to least specific: a stop, then a reader error, then a failed run, then
    // a file without audio.
    if (result.stopped)
        return result;
    if (reader.failed())
        return cannot("Cannot be read", reader.error());
    if (!ended || !exitOk || samples.readFailed())
        return cannot("Cannot be read", errorLine(tail.text()));
    if (!builder)
        return cannot("No audio", errorLine(tail.text()));
    // A missing second block takes the first block's length, and a missing first block becomes 0.
    // With only 1152 reported, both are 1152.
    builder->setBlocks(blocks.first.value_or(0), blocks.second.value_or(blocks.first.value_or(0)));
    result.trace = std::make_shared<const LevelTrace>(builder->finish());
    return result;
}

std::string afterColumnText(const PreviewResult& result, const std::optional<Plan>& plan)
{
    // The trace is checked first, so an unreadable file shows its reason even when a plan is
    // given.
    if (!result.trace)
        return result.reason;
    return plan ? afterText(*plan) : "-";
}

} // namespace velmora
