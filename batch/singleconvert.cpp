#include "batch/singleconvert.h"

#include "batch/batch_host.h"
#include "batch/conversion_command.h"
#include "batch/end_trim.h"
#include "batch/p_progress.h"
#include "batch/progress_line.h"
#include "encoder/clientpath.h"
#include "encoder/runclient.h"

#include <QLabel>
#include <QProgressBar>

namespace velmora
{

bool singleconvert(std::string& reason, const Tffinfo& ffinfo, BatchHost& host, Tprogress& progress)
{
    const double total = totalDuration(ffinfo.duration);
    const std::string output = outputPath(ffinfo, host);

    bool progressed = false; // what a stopped run returns
    // The end modes first find where the end's silence begins, by a pass that holds no more than
    // a window of audio, and then convert forward to that point instead of reversing the file.
    std::optional<EndCut> endCut;
    if (cutsEndByAnalysis(host)) {
        bool result = false;
        endCut = findEndCut(reason, result, progressed, ffinfo, host, progress);
        if (!endCut)
            return result;
    }
    const auto gaugeSeconds = [&](long double position) {
        return endCut ? conversionGaugeSeconds(position, cutSeconds(*endCut), total) : position;
    };

    const Command command = conversionCommand(ffinfo, host, clientpath(), output, endCut);

    std::string previous;

    RunHooks hooks;
    hooks.start = [&previous] { previous.clear(); };
    hooks.stop = [&](bool& result) {
        result = progressed;
        return host.stopflag();
    };
    hooks.chunk = [&](const std::string& chunk, RunState& state) {
        const std::string failure = failureText(previous, chunk);
        if (!failure.empty()) {
            state.code = failure;
            state.result = progressed = false;
            state.endRun = true;
            return;
        }
        if (isProgressChunk(chunk)) {
            const Clock clock = splitClock(clockTextOf(chunk));
            // A line cut at the chunk's end, or a position of N/A, moves nothing.
            if (const auto position = clockSeconds(clock)) {
                progress.Gauge1->setValue(gaugePosition(gaugeSeconds(*position), total,
                                                        progress.fileindex, host.rowCount(),
                                                        progress.Gauge1->maximum()));
                progress.Label1->setText(QString::fromLocal8Bit(progressLabel(clock)));
                state.result = progressed = true;
            }
        }
        previous = chunk;
    };
    hooks.end = [](RunState& state) {
        // An encoder killed from outside may have reported progress before its output was
        // complete.
        if (!state.normalExit || state.exitCode != 0) {
            state.code = "Conversion failed";
            state.result = false;
        }
    };

    return runclient(
        command, hooks,
        RunCodes{"singleconvert_1", "singleconvert_2", "singleconvert_3", "singleconvert_4"},
        reason);
}

} // namespace velmora
