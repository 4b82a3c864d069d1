#include "rules/conversion_command.h"

#include "rules/audio_filter.h"
#include "rules/output_format.h"

#include <algorithm>
#include <iterator>

namespace velmora
{

Command endAnalysisCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                           const std::string& clientpath, const std::string& sink, bool keepFormat)
{
    Command command;
    command.args = {clientpath};
    command.text = clientpath;
    command.args.insert(command.args.end(), {"-i", ffinfo.filename, "-y", "-vn", "-sn", "-dn"});
    command.text += " -i \"" + ffinfo.filename + "\" -y -vn -sn -dn";
    auto option = [&command](const std::string& name, const std::string& value) {
        command.args.push_back(name);
        command.args.push_back(value);
        command.text += " " + name + " " + value;
    };
    if (settings.mode == Mode::trimBoth)
        option("-af", beginTrimFilter(settings));
    option("-map_metadata", "-1");
    option("-c:a", "pcm_f32le");
    option("-f", "wav");
    command.args.push_back(sink);
    command.text += " \"" + sink + "\"";
    return keepFormat ? refusingFormatChange(std::move(command)) : command;
}

Command refusingFormatChange(Command command)
{
    if (command.args.empty())
        return command;
    command.args.insert(command.args.begin() + 1, {"-reinit_filter", "0"});
    command.text.insert(command.args.front().size(), " -reinit_filter 0");
    return command;
}

Command conversionCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                          const std::string& clientpath, const std::string& outputPath,
                          const std::optional<EndCut>& endCut, const std::string& decodedInput,
                          const std::string& cutScriptPath)
{
    Command command;
    auto option = [&command](const std::string& name, const std::string& value) {
        command.args.push_back(name);
        command.args.push_back(value);
        command.text += " " + name + " " + value;
    };
    auto flag = [&command](const std::string& name) {
        command.args.push_back(name);
        command.text += " " + name;
    };

    const std::string extension = outputExtension(outputPath);
    const int rate = outputSampleRate(extension, ffinfo.samplerate, !ffinfo.abitrate.empty());
    const int channels = outputChannels(extension, ffinfo.channels);
    const Depth depth = sourceDepth(ffinfo);

    // Fed: input 0 is the decoded audio, input 1 the file, for its tags and cover.
    const bool fed = !decodedInput.empty();
    if (fed) {
        command.args = {clientpath, "-f", "wav", "-i", decodedInput};
        command.text = clientpath + " -f wav -i " + decodedInput;
    } else {
        command.args = {clientpath};
        command.text = clientpath;
    }
    command.args.insert(command.args.end(), {"-i", ffinfo.filename, "-y"});
    command.text += " -i \"" + ffinfo.filename + "\" -y ";
    // A trim all's cuts come as a graph of their own, which resamples at its end; its output is
    // the audio that the output takes.
    const bool cut = !cutScriptPath.empty();
    if (cut) {
        option("-filter_complex_script", cutScriptPath);
    } else {
        std::string filter = endCut ? endCutFilter(settings, *endCut) : audioFilter(settings);
        // Resampled at the end of the chain: left to the encoder's needs, the rate would change
        // at the chain's start, and a cut counted in the source's samples would land elsewhere.
        if (rate > 0)
            filter += ",aresample=" + std::to_string(rate);
        option("-af", filter);
    }
    if (takesQualityZero(extension))
        option("-q:a", "0");
    if (!ffinfo.abitrate.empty())
        option("-b:a",
               encoderBitrate(ffinfo.abitrate, extension, rate > 0 ? rate : ffinfo.samplerate,
                              channels > 0 ? channels : ffinfo.channels) +
                   "k");
    if (!ffinfo.bitrate.empty())
        option("-b", ffinfo.bitrate + "k");
    option("-map_metadata", fed ? "1:g" : "0:g");
    // The audio and, where the format holds one, the cover copied as it is; never a picture
    // turned into a video stream to encode.
    if (holdsCover(extension) && !ffinfo.coverstream.empty() && !ffinfo.audiostream.empty()) {
        option("-map", cut ? "[cut]" : fed ? "0:0" : ffinfo.audiostream);
        const auto colon = ffinfo.coverstream.find(':');
        option("-map", !fed                         ? ffinfo.coverstream
                       : colon == std::string::npos ? "1:" + ffinfo.coverstream
                                                    : "1" + ffinfo.coverstream.substr(colon));
        option("-c:v", "copy");
        option("-disposition:v:0", "attached_pic");
    } else {
        if (cut)
            option("-map", "[cut]");
        else if (fed)
            option("-map", "0:0");
        flag("-vn");
    }
    if (const std::string codec = pcmCodec(extension, depth); !codec.empty())
        option("-c:a", codec);
    if (const std::string format = flacSampleFormat(extension, depth); !format.empty())
        option("-sample_fmt", format);
    if (channels > 0)
        option("-ac", std::to_string(channels));
    command.args.push_back(outputPath);
    command.text += " \"" + outputPath + "\"";
    return command;
}

} // namespace velmora
