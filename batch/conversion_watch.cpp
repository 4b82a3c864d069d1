#include "batch/conversion_watch.h"

#include "batch/batch_host.h"
#include "batch/p_progress.h"
#include "batch/progress_line.h"
#include "encoder/runclient.h"

#include <QLabel>
#include <QProgressBar>

namespace velmora
{

ConversionWatch::ConversionWatch(BatchHost& host, Tprogress& progress, double total,
                                 bool& progressed, GaugeSeconds gaugeSeconds)
    : host_(host), progress_(progress), total_(total), progressed_(progressed),
      gaugeSeconds_(std::move(gaugeSeconds))
{
}

void ConversionWatch::attach(RunHooks& hooks)
{
    hooks.start = [this] { previous_.clear(); };
    hooks.stop = [this](bool& result) {
        result = progressed_;
        stopped_ = host_.stopflag();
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
        if (isProgressChunk(chunk)) {
            const Clock clock = splitClock(clockTextOf(chunk));
            // A line cut at the chunk's end, or a position of N/A, moves nothing.
            if (const auto position = clockSeconds(clock)) {
                progress_.Gauge1->setValue(gaugePosition(gaugeSeconds_(*position), total_,
                                                         progress_.fileindex, host_.rowCount(),
                                                         progress_.Gauge1->maximum()));
                progress_.Label1->setText(QString::fromLocal8Bit(progressLabel(clock)));
                state.result = progressed_ = true;
            }
        }
        previous_ = chunk;
    };
}

} // namespace velmora
