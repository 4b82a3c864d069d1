#include "batch/conversion_run.h"

#include "analysis/cut_script.h"
#include "analysis/noise_floor.h"
#include "analysis/silence_plan.h"
#include "batch/conversion_watch.h"
#include "batch/end_trim.h"
#include "batch/file_progress.h"
#include "batch/trace_pass.h"
#include "encoder/clientpath.h"
#include "encoder/encoder_version.h"
#include "encoder/feeder_run.h"
#include "encoder/pipe.h"
#include "encoder/runclient.h"
#include "encoder/script_file.h"
#include "rules/conversion_command.h"
#include "rules/encoder_error.h"
#include "rules/job_settings.h"
#include "rules/progress_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora
{

namespace
{

// Whether the encoder's finished output is whole on disk: a regular file, written through to the
// disk (a full disk may only say so now), and holding at least the audio that the encoder says it
// encoded. The encoder exits 0 even when its last writes failed. Returns an empty text, or why not.
std::string unfinishedOutput(const std::string& path, const std::string& encoderOutput)
{
    if (std::string line = unfinishedOutputLine(encoderOutput); !line.empty())
        return line;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return path + ": " + ::strerrordesc_np(ENOENT);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return path + ": " + ::strerrordesc_np(errno);
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (synced != 0)
        return path + ": " + ::strerrordesc_np(synced);
    // The statistics round to the kilobyte.
    const long long encoded = encodedAudioBytes(encoderOutput);
    if (encoded > 0 && st.st_size + 512 < encoded)
        return path + ": the file holds " + std::to_string(st.st_size) + " bytes of the " +
               std::to_string(encoded) + " bytes of audio that the encoder wrote";
    return {};
}

} // namespace

std::string withOutputName(std::string line, const std::string& temporaryPath,
                           const std::string& output)
{
    if (temporaryPath.empty())
        return line;
    for (auto at = line.find(temporaryPath); at != std::string::npos;
         at = line.find(temporaryPath, at + output.size()))
        line.replace(at, temporaryPath.size(), output);
    return line;
}

namespace
{

// One conversion run into temporaryPath: to the end's cut when one is given, or by a trim all's
// plan; with `keepFormat`, refusing a decoded format that changes midway, which `formatChanged`
// then tells. `analysed`: a pass before this one took the analysis's share of the gauge.
ConversionRun convertOnce(std::string& reason, const Tffinfo& ffinfo, const JobSettings& settings,
                          FileProgress& report, const std::string& temporaryPath,
                          std::string* detail, const std::optional<EndCut>& endCut, bool progressed,
                          bool keepFormat, bool& formatChanged, const Plan* cuts = nullptr,
                          bool analysed = false, bool feed = false)
{
    const double total = ffinfo.duration.seconds;
    long double reached = 0; // the furthest position the encoder reported
    const long double length = endCut ? cutSeconds(*endCut)
                               : cuts ? static_cast<long double>(cuts->secondsAfter())
                                      : static_cast<long double>(total);
    const auto gaugeSeconds = [&](long double position) {
        reached = std::max(reached, position);
        return endCut || analysed ? conversionGaugeSeconds(position, length, total) : position;
    };

    // A file whose format changes midway is decoded by a run of its own into a pipe, so that the
    // conversion counts the cut in one steady stream.
    const bool fed = (endCut && endCut->formatChanges) || feed;
    FeederRun decoder;
    Pipe decoded;
    std::string decodedInput;
    if (fed) {
        if (!decoded.open()) {
            reason = "singleconvert_1";
            return {false, false};
        }
        const int sink = decoded.write.get();
        if (!decoder.start(
                endAnalysisCommand(ffinfo, settings, clientpath(), "pipe:" + std::to_string(sink)),
                decoded.write.release())) {
            reason = "singleconvert_2";
            return {false, false};
        }
        decodedInput = "pipe:" + std::to_string(decoded.read.get());
    }

    std::optional<ScriptFile> script;
    if (cuts != nullptr) {
        script.emplace(cutScriptFor(ffinfo, temporaryPath,
                                    keptPieces(cuts->removed, cuts->framesBefore, cuts->fade),
                                    cuts->framesBefore, fed));
        if (script->path().empty()) {
            reason = "singleconvert_1";
            return {false, false};
        }
    }
    Command command = conversionCommand(ffinfo, settings, clientpath(), temporaryPath, endCut,
                                        decodedInput, script ? script->path() : std::string());
    if (keepFormat)
        command = refusingFormatChange(std::move(command));
    ConversionWatch watch(report, total, progressed, gaugeSeconds);
    RunHooks hooks;
    watch.attach(hooks);
    hooks.end = [&watch](RunState& state) {
        // An encoder killed from outside may have reported progress before its output was
        // complete.
        if (!state.normalExit || state.exitCode != 0) {
            state.code = "Conversion failed";
            state.result = false;
            return;
        }
        watch.showFinal();
    };

    hooks.inheritedDescriptor = decoded.read.release(); // the run closes our copy
    const bool converted = runclient(
        command, hooks,
        RunCodes{"singleconvert_1", "singleconvert_2", "singleconvert_3", "singleconvert_4"},
        reason);
    decoder.stop(); // what the conversion did not need of its stream
    if (watch.stopped())
        return {converted, true};
    if (keepFormat && formatChangeRefused(watch.tail().text())) {
        formatChanged = true;
        return {false, false};
    }
    if (converted && fed && reached + 0.1L < length) {
        // The decoder ended before the cut: the conversion got less than the analysis saw.
        reason = "Conversion failed";
        if (detail != nullptr)
            *detail = "The decoded audio ended before the end of the sound";
        return {false, false};
    }
    if (!converted) {
        if (detail != nullptr)
            *detail = errorLine(watch.tail().text());
        return {false, false};
    }
    if (std::string why = unfinishedOutput(temporaryPath, watch.tail().text()); !why.empty()) {
        reason = "Conversion failed";
        if (detail != nullptr)
            *detail = std::move(why);
        return {false, false};
    }
    return {true, false, reached};
}

// A run that must be made again another way: its output goes and the reason and detail are as
// they were before it.
void forgetRun(const std::string& temporaryPath, std::string& reason, const std::string& before,
               std::string* detail)
{
    ::unlink(temporaryPath.c_str());
    reason = before;
    if (detail != nullptr)
        detail->clear();
}

// The conversion with the settings as they are.
ConversionRun convertAsTyped(std::string& reason, const Tffinfo& ffinfo,
                             const JobSettings& settings, FileProgress& report,
                             const std::string& temporaryPath, std::string* detail)
{
    const EndPath path = endPathFor(settings, encoderVersion(), ffinfo);
    bool formatChanged = false;
    if (path == EndPath::oneRun) {
        // A short file takes the reversing filter in one run; one whose decoded format changes
        // midway would lose what comes before the change there, so it takes the analysis.
        const std::string before = reason;
        const ConversionRun run = convertOnce(reason, ffinfo, settings, report, temporaryPath,
                                              detail, std::nullopt, false, true, formatChanged);
        if (!formatChanged)
            return run;
        forgetRun(temporaryPath, reason, before, detail);
    }

    bool progressed = false; // what a stopped run returns
    // The end modes first find where the end's silence begins, by a pass that holds no more than
    // a window of audio, and then convert forward to that point instead of reversing the file.
    std::optional<EndCut> endCut;
    if (path == EndPath::analysis || formatChanged) {
        bool result = false;
        endCut = findEndCut(reason, result, progressed, ffinfo, settings, report, detail);
        if (!endCut)
            return {result, report.stopRequested()};
    }
    return convertOnce(reason, ffinfo, settings, report, temporaryPath, detail, endCut, progressed,
                       false, formatChanged);
}

// A conversion that needs the file's levels first: trim all cuts by the plan made from them, the
// other trims take the threshold that the automatic choice finds in them.
ConversionRun convertPlanned(std::string& reason, const Tffinfo& ffinfo,
                             const JobSettings& settings, FileProgress& report,
                             const std::string& temporaryPath, std::string* detail,
                             std::shared_ptr<const LevelTrace> known)
{
    bool result = false, progressed = false;
    // Levels read before leave the whole gauge to the conversion.
    const bool analysed = !known;
    const auto trace =
        known ? known : tracePass(reason, result, progressed, ffinfo, report, detail);
    if (!trace)
        return {result, report.stopRequested()};
    const auto plan = planFor(*trace, settings);
    if (!plan) {
        reason = "Conversion failed";
        if (detail != nullptr)
            *detail = "The levels were read without a sample rate";
        return {false, false};
    }
    JobSettings resolved = settings;
    resolved.threshold = plan->threshold;
    if (settings.mode != Mode::trimAll)
        return convertAsTyped(reason, ffinfo, resolved, report, temporaryPath, detail);

    bool formatChanged = false;
    const std::string before = reason;
    const ConversionRun run =
        convertOnce(reason, ffinfo, resolved, report, temporaryPath, detail, std::nullopt,
                    progressed, true, formatChanged, &*plan, analysed);
    if (!formatChanged)
        return run;
    // The decoded format changes midway: the encoder would build its graph anew there and count
    // its samples again. A decoding run feeds it the stream as the levels were read, in one
    // format.
    forgetRun(temporaryPath, reason, before, detail);
    return convertOnce(reason, ffinfo, resolved, report, temporaryPath, detail, std::nullopt,
                       progressed, false, formatChanged, &*plan, analysed, true);
}

} // namespace

ConversionRun convertInto(std::string& reason, const Tffinfo& ffinfo, const JobSettings& settings,
                          FileProgress& report, const std::string& temporaryPath,
                          std::string* detail, std::shared_ptr<const LevelTrace> levels)
{
    const Mode mode = settings.mode;
    if (mode == Mode::trimAll || (trims(mode) && settings.threshold.automatic))
        return convertPlanned(reason, ffinfo, settings, report, temporaryPath, detail,
                              std::move(levels));
    return convertAsTyped(reason, ffinfo, settings, report, temporaryPath, detail);
}

} // namespace velmora
