/*
 * Runs a decode-only pass of a file through runclient to build its level trace. It uses the
 * conversion's run codes and a progress watch whose gauge is mapped by analysisGaugeSeconds. Each
 * failure sets reason and, when asked, detail, and returns no trace. result stays false except
 * after a stop, when it takes runclient's answer.
 */
#include "batch/trace_pass.h"

#include "batch/conversion_watch.h"
#include "batch/end_trim.h"
#include "batch/file_progress.h"
#include "encoder/runclient.h"
#include "preview/preview_decode.h"
#include "rules/progress_line.h"

namespace velmora
{

std::shared_ptr<const LevelTrace> tracePass(std::string& reason, bool& result, bool& progressed,
                                            const Tffinfo& ffinfo, FileProgress& report,
                                            std::string* detail)
{
    // Both outputs start false, so every early return leaves them defined.
    result = progressed = false;
    const RunCodes codes{"singleconvert_1", "singleconvert_2", "singleconvert_3",
                         "singleconvert_4"};
    TraceDecoding decoding;
    if (!decoding.open()) {
        reason = codes.pipe;
        return nullptr;
    }
    const double total = ffinfo.duration.seconds;
    ConversionWatch watch(report, total, progressed, [total](long double position) {
        return analysisGaugeSeconds(position, total);
    });
    RunHooks hooks;
    watch.attach(hooks);
    const Command command = decoding.prepare(ffinfo.filename, hooks, true);
    const bool run = runclient(command, hooks, codes, reason);
    // A stopped pass returns no trace, and result tells the caller what runclient returned.
    if (watch.stopped()) {
        result = run;
        return nullptr;
    }
    // The lambda writes detail only when the caller passed a place for it, and gives the null
    // trace for each failure below.
    const auto failed = [&](std::string why) {
        if (detail != nullptr)
            *detail = std::move(why);
        return nullptr;
    };
    if (decoding.streamFailed()) {
        reason = "Conversion failed";
        return failed(decoding.streamError());
    }
    if (!decoding.ended()) // a failure text or a failure point; the reason is set
        return failed(errorLine(watch.tail().text()));
    if (!decoding.exitOk()) {
        reason = "Conversion failed";
        return failed(errorLine(watch.tail().text()));
    }
    if (!progressed) // as a conversion that reported no progress
        return failed(errorLine(watch.tail().text()));
    auto trace = decoding.finish();
    if (!trace) { // the encoder said it worked but gave no audio
        reason = "Conversion failed";
        return failed(errorLine(watch.tail().text()));
    }
    return trace;
}

} // namespace velmora
