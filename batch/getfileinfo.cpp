#include "batch/getfileinfo.h"

#include "batch/file_progress.h"
#include "encoder/clientpath.h"
#include "encoder/encoder_banner.h"
#include "encoder/probe_helper.h"
#include "encoder/runclient.h"
#include "rules/encoder_error.h"
#include "rules/job_count.h"
#include "rules/probe_text.h"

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

// A description held within a cap, without losing what the probe reads: past the cap, of the
// rest only the lines that give the length and the streams are kept (a long lyrics tag can push
// them megabytes down). The held text is cut at a line's end, so no line is read in part.
class CappedDescription
{
public:
    explicit CappedDescription(std::size_t cap) : cap_(cap) {}

    void add(std::string_view chunk)
    {
        if (!capped_) {
            if (held_.size() + chunk.size() <= cap_) {
                held_.append(chunk);
                return;
            }
            held_.append(chunk);
            const std::size_t lineEnd = held_.find_last_of("\r\n", cap_ - 1);
            const std::size_t keep = lineEnd == std::string::npos ? 0 : lineEnd + 1;
            const std::string rest = held_.substr(keep);
            held_.resize(keep);
            capped_ = true;
            keepNeeded(rest);
            return;
        }
        keepNeeded(chunk);
    }

    // The text held, with the lines kept past the cap after it.
    std::string text()
    {
        takeLine();
        return held_ + kept_;
    }

private:
    static constexpr std::size_t longestLineRead = 4096;

    void keepNeeded(std::string_view chunk)
    {
        for (const char c : chunk) {
            if (c == '\n' || c == '\r')
                takeLine();
            else if (line_.size() < longestLineRead)
                line_ += c;
        }
    }
    void takeLine()
    {
        if (line_.find("Duration: ") != std::string::npos ||
            line_.find("Stream #") != std::string::npos)
            kept_ += line_ + '\n';
        line_.clear();
    }

    const std::size_t cap_;
    std::string held_, kept_, line_;
    bool capped_ = false;
};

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
    HelperDescription helped;
    if (roomForProbeHelper(freeDescriptors()))
        helped = describeWithHelper(encoder, path, stopRequested);
    else
        ProbeHelperPool::instance().closeIdle(); // their descriptors go to the conversions
    if (helped.status == HelperDescription::Status::stopped)
        return false;
    if (helped.status == HelperDescription::Status::described ||
        helped.status == HelperDescription::Status::failed) {
        CappedDescription capped(probeDescriptionLimit);
        capped.add(helped.description);
        helped.description.clear();
        std::string collected = capped.text();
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
    CappedDescription capped(probeDescriptionLimit);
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
        capped.add(chunk);
    };
    hooks.end = [&](RunState& state) {
        const std::string collected = capped.text();
        // The banner lets a helper's later descriptions begin as this encoder's do.
        recordEncoderBanner(encoder, collected);
        state.result = readDescription(collected, tail.text(), ffinfo, state.code, detail);
    };

    // On every way out of a started run, the sink gets what was collected (as much as edit1
    // shows); a run that never started leaves it as it was.
    struct ShowCollected {
        const bool& started;
        CappedDescription& capped;
        DescriptionSink& description;
        ~ShowCollected()
        {
            if (started) {
                std::string shown = capped.text();
                if (shown.size() > edit1Limit)
                    shown.resize(edit1Limit);
                description.show(shown);
            }
        }
    } show{started, capped, description};

    return runclient(probeCommand(encoder, path), hooks,
                     RunCodes{"getfileinfo_1", "getfileinfo_2", "getfileinfo_3", "getfileinfo_4"},
                     reason);
}

} // namespace velmora
