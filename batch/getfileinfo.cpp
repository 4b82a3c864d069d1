#include "batch/getfileinfo.h"

#include "batch/encoder_error.h"
#include "batch/probe_text.h"
#include "encoder/clientpath.h"
#include "encoder/runclient.h"

#include <QLineEdit>

#include <limits>

namespace velmora
{

Command probeCommand(const std::string& clientpath, const std::string& path)
{
    return Command{{clientpath, "-i", path}, clientpath + " -i \"" + path + "\""};
}

bool getfileinfo(std::string& reason, const std::string& path, Tffinfo& ffinfo, QLineEdit& edit1,
                 std::function<bool()> stopRequested, std::string* detail)
{
    // The collected bytes are kept as they came: the field shows them, but a chunk may end inside
    // a multi-byte letter, so the field's text is always decoded from the whole collection.
    std::string collected;

    RunHooks hooks;
    hooks.start = [&] {
        // A QLineEdit cuts its text at 32767 characters unless told otherwise.
        edit1.setMaxLength(std::numeric_limits<int>::max());
        edit1.clear();
        collected.clear();
    };
    if (stopRequested) {
        hooks.stop = [&stopRequested](bool& result) {
            result = false;
            return stopRequested();
        };
    }
    // Every chunk goes in untouched: ffmpeg writes its description in small pieces ("Duration: "
    // and the time are separate writes), so trimming or skipping chunks would depend on where the
    // pipe happens to split the text.
    hooks.chunk = [&](const std::string& chunk, RunState&) {
        collected += chunk;
        edit1.setText(QString::fromLocal8Bit(collected));
    };
    hooks.end = [&](RunState& state) {
        state.result = parseDescription(collected, ffinfo);
        if (!state.result) {
            state.code = noDurationReason;
            if (detail != nullptr)
                *detail = errorLine(collected);
        }
    };

    return runclient(probeCommand(clientpath(), path), hooks,
                     RunCodes{"getfileinfo_1", "getfileinfo_2", "getfileinfo_3", "getfileinfo_4"},
                     reason);
}

} // namespace velmora
