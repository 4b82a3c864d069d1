#include "batch/singleconvert.h"

#include "batch/batch_host.h"
#include "batch/conversion_command.h"
#include "batch/conversion_watch.h"
#include "batch/encoder_error.h"
#include "batch/end_trim.h"
#include "batch/output_files.h"
#include "batch/progress_line.h"
#include "encoder/clientpath.h"
#include "encoder/runclient.h"


#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora
{

namespace
{

// Removes the encoder's temporary output on every way out that does not put it in place,
// exceptions included.
class TemporaryOutput
{
public:
    explicit TemporaryOutput(std::string path) : path_(std::move(path)) {}
    ~TemporaryOutput() { remove(); }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::string& path() const { return path_; }
    void remove() const { ::unlink(path_.c_str()); }

private:
    std::string path_;
};

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The person knows the output by its real name, not by the temporary one.
std::string withOutputName(std::string line, const std::string& temporary,
                           const std::string& output)
{
    for (auto at = line.find(temporary); at != std::string::npos;
         at = line.find(temporary, at + output.size()))
        line.replace(at, temporary.size(), output);
    return line;
}

} // namespace

bool singleconvert(std::string& reason, const Tffinfo& ffinfo, BatchHost& host, Tprogress& progress,
                   BatchFiles* files, std::string* detail)
{
    const double total = totalDuration(ffinfo.duration);
    const std::string output = outputPath(ffinfo, host, files);

    bool progressed = false; // what a stopped run returns
    // The end modes first find where the end's silence begins, by a pass that holds no more than
    // a window of audio, and then convert forward to that point instead of reversing the file.
    std::optional<EndCut> endCut;
    if (cutsEndByAnalysis(host)) {
        bool result = false;
        endCut = findEndCut(reason, result, progressed, ffinfo, host, progress, detail);
        if (!endCut)
            return result;
    }
    const auto gaugeSeconds = [&](long double position) {
        return endCut ? conversionGaugeSeconds(position, cutSeconds(*endCut), total) : position;
    };

    // The encoder writes beside the output under a name of its own; only a finished output takes
    // the output's name, so a failure, a Cancel or the program's end never leaves a half-written
    // file under it, nor harms a file that had the name before.
    const TemporaryOutput temporary(temporaryOutputPath(output));
    const Command command = conversionCommand(ffinfo, host, clientpath(), temporary.path(), endCut);

    ConversionWatch watch(host, progress, total, progressed, gaugeSeconds);
    RunHooks hooks;
    hooks.orphanFile = temporary.path();
    watch.attach(hooks);
    hooks.end = [](RunState& state) {
        // An encoder killed from outside may have reported progress before its output was
        // complete.
        if (!state.normalExit || state.exitCode != 0) {
            state.code = "Conversion failed";
            state.result = false;
        }
    };

    const bool converted = runclient(
        command, hooks,
        RunCodes{"singleconvert_1", "singleconvert_2", "singleconvert_3", "singleconvert_4"},
        reason);
    if (watch.stopped())
        return converted; // the unfinished output goes with the temporary name
    if (!converted) {
        if (detail != nullptr)
            *detail = withOutputName(errorLine(watch.tail().text()), temporary.path(), output);
        return false;
    }
    if (!isRegularFile(temporary.path())) {
        reason = "Conversion failed";
        return false;
    }

    const Placement placement =
        placeOutput(temporary.path(), output, files ? *files : BatchFiles{});
    if (placement.path.empty()) {
        reason = "Conversion failed";
        if (detail != nullptr)
            *detail = output + ": " + ::strerrordesc_np(placement.error);
        return false;
    }
    if (files != nullptr)
        files->addOutput(placement.path);
    return true;
}

} // namespace velmora
