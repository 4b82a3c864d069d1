#include "batch/getfileinfo.h"

#include "batch/encoder_error.h"
#include "batch/probe_text.h"
#include "encoder/clientpath.h"
#include "encoder/runclient.h"

#include <QLineEdit>

#include <algorithm>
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
    // The description is collected as bytes and shown in edit1 once the run is over: nothing
    // reads the field meanwhile, and writing it for every chunk would cost the square of the
    // text's length (a long lyrics tag took seconds).
    std::string collected;
    OutputTail tail; // for the reason line, whatever the limit left out
    bool started = false;

    RunHooks hooks;
    hooks.start = [&] {
        // A QLineEdit cuts its text at 32767 characters unless told otherwise.
        edit1.setMaxLength(std::numeric_limits<int>::max());
        // Not clear(): that records every removed character for undo, tens of megabytes after a
        // long description.
        edit1.setText(QString());
        started = true;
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
        tail.add(chunk);
        if (collected.size() < probeDescriptionLimit)
            collected.append(chunk, 0, probeDescriptionLimit - collected.size());
    };
    hooks.end = [&](RunState& state) {
        state.result = parseDescription(collected, ffinfo);
        parseStreams(collected, ffinfo);
        if (!state.result) {
            state.code = noDurationReason;
            if (detail != nullptr)
                *detail = errorLine(tail.text());
        }
    };

    // On every way out of a started run, the field holds what was collected; a run that never
    // started leaves the previous text.
    struct ShowCollected {
        const bool& started;
        const std::string& collected;
        QLineEdit& edit1;
        ~ShowCollected()
        {
            if (started)
                edit1.setText(QString::fromLocal8Bit(
                    collected.data(),
                    static_cast<qsizetype>(std::min(collected.size(), edit1Limit))));
        }
    } show{started, collected, edit1};

    return runclient(probeCommand(clientpath(), path), hooks,
                     RunCodes{"getfileinfo_1", "getfileinfo_2", "getfileinfo_3", "getfileinfo_4"},
                     reason);
}

} // namespace velmora
