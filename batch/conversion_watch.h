#pragma once

#include "rules/encoder_error.h"

#include <functional>
#include <string>

namespace velmora
{

class FileProgress;
struct RunHooks;

// How a conversion's encoder run is watched: a failure text ends it, a progress line is reported
// with the file's position and clock, Cancel stops it, and the end of the output is kept
// for the reason line. The conversion and the end trim's analysis run both watch their encoder so.
class ConversionWatch
{
public:
    // Where a position of this run falls on the file's own time line, for the gauge.
    using GaugeSeconds = std::function<long double(long double position)>;

    // `progressed` is set once a progress line was handled, and is what a stopped run returns.
    ConversionWatch(FileProgress& report, double total, bool& progressed,
                    GaugeSeconds gaugeSeconds);

    // Fills the run's start, stop and chunk hooks; the watch must outlive the run.
    void attach(RunHooks& hooks);
    // Once the encoder has ended well: its last record is shown. A chunk shows its oldest record,
    // so a chunk read late, at the end of a short file, would leave the gauge short of the end.
    // Nothing is shown for a run that never reported progress.
    void showFinal();

    bool stopped() const { return stopped_; }
    const OutputTail& tail() const { return tail_; }

private:
    FileProgress& report_;
    double total_;
    bool& progressed_;
    GaugeSeconds gaugeSeconds_;
    std::string previous_;
    OutputTail tail_;
    bool stopped_ = false;
};

} // namespace velmora
