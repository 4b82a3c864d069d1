#include "batch/getfileinfo.h"

#include "batch/encoder_error.h"
#include "batch/file_progress.h"
#include "batch/probe_text.h"
#include "encoder/clientpath.h"
#include "encoder/encoder_banner.h"
#include "encoder/probe_helper.h"
#include "encoder/runclient.h"

#include <algorithm>
#include <limits>

namespace velmora
{

Command probeCommand(const std::string& clientpath, const std::string& path)
{
    return Command{{clientpath, "-i", path}, clientpath + " -i \"" + path + "\""};
}

namespace
{

// The description's fields read into ffinfo; false with "No duration!" (and the encoder's error
// line in `detail`) when it gives no usable duration.
bool readDescription(const std::string& collected, const std::string& tail, Tffinfo& ffinfo,
                     std::string& code, std::string* detail)
{
    const bool result = parseDescription(collected, ffinfo);
    parseStreams(collected, ffinfo);
    if (!result) {
        code = noDurationReason;
        if (detail != nullptr)
            *detail = errorLine(tail);
    }
    return result;
}

} // namespace

bool getfileinfo(std::string& reason, const std::string& path, Tffinfo& ffinfo,
                 DescriptionSink& description, std::function<bool()> stopRequested,
                 std::string* detail)
{
    const std::string encoder = clientpath();
    // A helper that stays describes the file with the encoder's own libraries, without the cost
    // of starting the encoder; whatever it cannot answer, the encoder answers as before.
    HelperDescription helped = describeWithHelper(encoder, path, stopRequested);
    if (helped.status == HelperDescription::Status::stopped)
        return false;
    if (helped.status == HelperDescription::Status::described ||
        helped.status == HelperDescription::Status::failed) {
        std::string& collected = helped.description;
        if (collected.size() > probeDescriptionLimit)
            collected.resize(probeDescriptionLimit);
        OutputTail tail;
        tail.add(collected);
        description.begin();
        const bool result = readDescription(collected, tail.text(), ffinfo, reason, detail);
        if (collected.size() > edit1Limit)
            collected.resize(edit1Limit);
        description.show(collected);
        return result;
    }

    // The description is collected as bytes and shown once the run is over: nothing reads it
    // meanwhile, and writing a field for every chunk would cost the square of the text's length
    // (a long lyrics tag took seconds).
    std::string collected;
    OutputTail tail; // for the reason line, whatever the limit left out
    bool started = false;

    RunHooks hooks;
    hooks.start = [&] {
        description.begin();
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
        // The banner lets a helper's later descriptions begin as this encoder's do.
        recordEncoderBanner(encoder, collected);
        state.result = readDescription(collected, tail.text(), ffinfo, state.code, detail);
    };

    // On every way out of a started run, the sink gets what was collected (as much as edit1
    // shows); a run that never started leaves it as it was.
    struct ShowCollected {
        const bool& started;
        std::string& collected;
        DescriptionSink& description;
        ~ShowCollected()
        {
            if (started) {
                if (collected.size() > edit1Limit)
                    collected.resize(edit1Limit);
                description.show(collected);
            }
        }
    } show{started, collected, description};

    return runclient(probeCommand(encoder, path), hooks,
                     RunCodes{"getfileinfo_1", "getfileinfo_2", "getfileinfo_3", "getfileinfo_4"},
                     reason);
}

} // namespace velmora
