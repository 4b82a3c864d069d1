/*
 * Builds the command that plays a result. playbackTail makes the resampling and range filters,
 * playbackScript adds them as the last chain of a trim all's graph, and playbackCommand uses
 * either the plain "-af" chain with the tail or the script's [play] output, and ends in raw 32-bit
 * float samples to the sink. The argument vector and the displayed text are built side by side, so
 * each option goes through `option` to keep them alike.
 */
#include "rules/playback_command.h"

namespace velmora
{

std::string playbackTail(const PlaybackRange& range)
{
    std::string tail = "aresample=" + std::to_string(playbackRate);
    // With the default range (begin 0, end -1) no atrim is added; begin 48000 with end 96000 gives
    // "atrim=start_sample=48000:end_sample=96000,asetpts=N/SR/TB".
    if (range.begin > 0 || range.end >= 0) {
        std::string trim;
        if (range.begin > 0)
            trim = "start_sample=" + std::to_string(range.begin);
        if (range.end >= 0)
            trim +=
                (trim.empty() ? "" : ":") + std::string("end_sample=") + std::to_string(range.end);
        // The output's clock starts at the range, as a conversion's does at the file's start.
        tail += ",atrim=" + trim + ",asetpts=N/SR/TB";
    }
    return tail;
}

std::string playbackScript(const std::string& cutGraph, const PlaybackRange& range)
{
    std::string script = cutGraph;
    // Trailing newlines and semicolons are dropped so that exactly one ";" separates the graph
    // from the appended chain.
    while (!script.empty() && (script.back() == '\n' || script.back() == ';'))
        script.pop_back();
    return script + ";\n[cut]" + playbackTail(range) + "[play]\n";
}

Command playbackCommand(const std::string& clientpath, const std::string& path,
                        const std::string& filter, const std::string& scriptPath,
                        const PlaybackRange& range, const std::string& sink)
{
    Command command;
    command.args = {clientpath, "-nostdin", "-nostats", "-i", path};
    command.text = clientpath + " -nostdin -nostats -i \"" + path + "\"";
    auto option = [&command](const std::string& name, const std::string& value) {
        command.args.push_back(name);
        command.args.push_back(value);
        command.text += " " + name + " " + value;
    };
    if (scriptPath.empty()) {
        // An empty filter gives the tail alone, without a leading comma.
        option("-af", (filter.empty() ? std::string() : filter + ",") + playbackTail(range));
    } else {
        option("-filter_complex_script", scriptPath);
        option("-map", "[play]");
    }
    command.args.insert(command.args.end(), {"-vn", "-sn", "-dn"});
    command.text += " -vn -sn -dn";
    option("-map_metadata", "-1");
    option("-ac", std::to_string(playbackChannels));
    option("-c:a", "pcm_f32le");
    option("-f", "f32le");
    command.args.push_back(sink);
    command.text += " \"" + sink + "\"";
    return command;
}

} // namespace velmora
