#include "batch/singleconvert.h"

#include "batch/batch_host.h"
#include "batch/conversion_command.h"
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
    const Command command = conversionCommand(ffinfo, host, clientpath(), output);

    std::string previous;
    bool progressed = false; // what a stopped run returns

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
                progress.Gauge1->setValue(gaugePosition(*position, total, progress.fileindex,
                                                        host.rowCount(),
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
