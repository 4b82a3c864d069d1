#include "batch/end_trim.h"

#include "analysis/sample_pipe.h"
#include "batch/conversion_watch.h"
#include "batch/file_progress.h"
#include "encoder/clientpath.h"
#include "encoder/runclient.h"
#include "rules/conversion_command.h"
#include "rules/encoder_error.h"
#include "rules/progress_line.h"
#include "rules/silence_threshold.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{

std::optional<std::int64_t> decodedBytes(const Tffinfo& ffinfo)
{
    const double seconds = ffinfo.duration.seconds;
    if (!(seconds > 0) || ffinfo.samplerate <= 0 || ffinfo.channels <= 0)
        return std::nullopt;
    const long double bytes =
        static_cast<long double>(seconds) * ffinfo.samplerate * ffinfo.channels * sizeof(double);
    if (bytes >= static_cast<long double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::ceil(bytes));
}

EndPath endPathFor(const JobSettings& settings, std::string_view encoderVersion,
                   const Tffinfo& ffinfo)
{
    const Mode mode = settings.mode;
    if (mode != Mode::trimEnd && mode != Mode::trimBoth)
        return EndPath::none;
    if (!endScanVerifiedFor(encoderVersion))
        return EndPath::reversing;
    if (const auto bytes = decodedBytes(ffinfo); bytes && *bytes <= reversibleBytes)
        return EndPath::oneRun;
    return EndPath::analysis;
}

long double analysisGaugeSeconds(long double position, double total)
{
    if (!(total > 0))
        return 0;
    const long double done = std::clamp<long double>(position / total, 0, 1);
    return total * analysisShare * done;
}

long double conversionGaugeSeconds(long double position, long double length, double total)
{
    const long double done = length > 0 ? std::clamp<long double>(position / length, 0, 1) : 1;
    return total * (analysisShare + (1 - analysisShare) * done);
}

bool formatChangeRefused(std::string_view encoderText)
{
    // What the encoder says when the decoded audio changes its rate, layout or sample format
    // midway and it may not build its filters anew.
    return encoderText.find("Changing audio frame properties on the fly is not supported") !=
           std::string_view::npos;
}

namespace
{

// One analysis pass. With `keepFormat`, the encoder may not rebuild its filters when the decoded
// format changes midway; such a file sets `formatChanges` and gives no cut.
std::optional<EndCut> scanPass(std::string& reason, bool& result, bool& progressed,
                               const Tffinfo& ffinfo, const JobSettings& settings,
                               FileProgress& report, std::string* detail, bool keepFormat,
                               bool& formatChanges)
{
    result = progressed = false;
    const RunCodes codes{"singleconvert_1", "singleconvert_2", "singleconvert_3",
                         "singleconvert_4"};

    // The samples come through a pipe of their own, inherited by the encoder as "pipe:N"; the
    // encoder's own output stays on the captured run's channel.
    WavFloatStream stream(settings.minimumSound.microseconds, settings.keptSilence.microseconds,
                          thresholdLevel(settings.threshold));
    SamplePipe samples(
        [&stream](const char* data, std::size_t size) { stream.append(data, size); });
    if (!samples.open()) {
        reason = codes.pipe;
        return std::nullopt;
    }

    const double total = ffinfo.duration.seconds;
    bool ended = false, exitOk = false;
    ConversionWatch watch(report, total, progressed, [total](long double position) {
        return analysisGaugeSeconds(position, total);
    });
    RunHooks hooks;
    watch.attach(hooks);
    // A stream that is not what was asked for ends the run at once: reading on would only take
    // what a broken or hostile encoder claims it sends.
    const auto cancelled = hooks.stop;
    hooks.stop = [&stream, cancelled](bool& result) {
        if (stream.failed()) {
            result = false;
            return true;
        }
        return cancelled && cancelled(result);
    };
    hooks.end = [&](RunState& state) {
        ended = true;
        exitOk = state.normalExit && state.exitCode == 0;
        samples.drainAll(); // what the encoder wrote before it ended
    };

    const Command command =
        endAnalysisCommand(ffinfo, settings, clientpath(), samples.sink(), keepFormat);
    hooks.inheritedDescriptor = samples.releaseWriteEnd(); // the run closes our copy
    const bool run = runclient(command, hooks, codes, reason);
    if (watch.stopped()) {
        result = run;
        return std::nullopt;
    }
    if (keepFormat && formatChangeRefused(watch.tail().text())) {
        formatChanges = true;
        return std::nullopt;
    }
    // Every way on from here that finds no end is a failure: the encoder's reason goes with it.
    const auto failed = [&] {
        if (detail != nullptr)
            *detail = errorLine(watch.tail().text());
        return std::nullopt;
    };
    if (stream.failed()) {
        reason = "Conversion failed";
        if (detail != nullptr)
            *detail = stream.error();
        return std::nullopt;
    }
    if (!ended) { // a failure text or a failure point; the reason is set
        result = false;
        return failed();
    }
    if (!exitOk || samples.readFailed() || stream.failed()) {
        reason = "Conversion failed";
        return failed();
    }
    if (!progressed)
        return failed(); // as a conversion that reported no progress
    const auto kept = stream.finish();
    if (!kept) { // the encoder said it worked but gave no audio
        reason = "Conversion failed";
        return failed();
    }
    return EndCut{*kept, stream.sampleRate()};
}

} // namespace

std::optional<EndCut> findEndCut(std::string& reason, bool& result, bool& progressed,
                                 const Tffinfo& ffinfo, const JobSettings& settings,
                                 FileProgress& report, std::string* detail)
{
    const std::string before = reason;
    bool formatChanges = false;
    auto cut =
        scanPass(reason, result, progressed, ffinfo, settings, report, detail, true, formatChanges);
    if (cut || !formatChanges)
        return cut;
    // The file changes its format midway (joined recordings of two rates): the encoder rebuilds
    // its filters there, and a count of samples would start again with them. The pass that
    // lets it rebuild finds the cut in the stream as a whole, which the conversion then takes
    // from a decoding run of its own.
    reason = before;
    progressed = false;
    cut = scanPass(reason, result, progressed, ffinfo, settings, report, detail, false,
                   formatChanges);
    if (cut)
        cut->formatChanges = true;
    return cut;
}

} // namespace velmora
