#include "batch/conversion_watch.h"

#include "batch/file_progress.h"
#include "encoder/runclient.h"
#include "rules/progress_line.h"

namespace velmora
{

ConversionWatch::ConversionWatch(FileProgress& report, double total, bool& progressed,
                                 GaugeSeconds gaugeSeconds)
    : report_(report), total_(total), progressed_(progressed),
      gaugeSeconds_(std::move(gaugeSeconds))
{
}

void ConversionWatch::attach(RunHooks& hooks)
{
    hooks.start = [this] { previous_.clear(); };
    hooks.stop = [this](bool& result) {
        result = progressed_;
        stopped_ = report_.stopRequested();
        return stopped_;
    };
    hooks.chunk = [this](const std::string& chunk, RunState& state) {
        tail_.add(chunk);
        const std::string failure = failureText(previous_, chunk);
        if (!failure.empty()) {
            state.code = failure;
            state.result = progressed_ = false;
            state.endRun = true;
            return;
        }
        // A progress line that the chunk holds itself, else one that it ends after the previous
        // chunk began it (only then put together). A line cut at the chunk's end, or a position
        // of N/A, moves nothing.
        const auto reported = [&](std::string_view line) {
            if (!isProgressChunk(line))
                return false;
            const Clock clock = splitClock(clockTextOf(line));
            const auto position = clockSeconds(clock);
            if (!position)
                return false;
            report_.progress(gaugeSeconds_(*position), total_, progressLabel(clock));
            state.result = progressed_ = true;
            return true;
        };
        if (!reported(chunk))
            reported(lineAcross(previous_, chunk));
        previous_ = chunk;
    };
}

void ConversionWatch::showFinal()
{
    if (!progressed_ || stopped_)
        return;
    const Clock clock = splitClock(lastClockTextOf(tail_.text()));
    if (const auto position = clockSeconds(clock))
        report_.progress(gaugeSeconds_(*position), total_, progressLabel(clock));
}

} // namespace velmora
