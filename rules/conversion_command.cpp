#include "rules/conversion_command.h"

#include "rules/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

namespace velmora
{

namespace
{

// The threshold as the trim filters write it: "0.01" for -40 dB, so that the default commands
// stay as they were, and otherwise the text with the "dB" suffix that the encoder's option parser
// turns into the same level (10^(dB/20)).
std::string thresholdFilterValue(const Threshold& threshold)
{
    if (threshold.decibels == -40)
        return "0.01";
    return threshold.text + "dB";
}

std::string trimPart(const std::string& prefix, const JobSettings& s)
{
    return prefix + "=start_periods=1:start_duration=" + s.minimumSound.text +
           ":start_threshold=" + thresholdFilterValue(s.threshold) +
           ":start_silence=" + s.keptSilence.text + ":detection=peak";
}

bool isOneOf(std::string_view extension, std::initializer_list<std::string_view> set)
{
    return std::find(set.begin(), set.end(), extension) != set.end();
}

bool isVorbis(std::string_view e)
{
    return isOneOf(e, {"ogg", "mka"});
}

// The nearest of the rates, the higher of two as near.
int nearestRate(int rate, std::initializer_list<int> rates)
{
    int best = 0;
    for (const int r : rates)
        if (best == 0 || std::abs(r - rate) < std::abs(best - rate) ||
            (std::abs(r - rate) == std::abs(best - rate) && r > best))
            best = r;
    return best;
}

// The highest rate of the table at or below `value`, at least its lowest.
int tableRateAtMost(long double value, std::initializer_list<int> table)
{
    int rate = *table.begin();
    for (const int r : table)
        if (r <= value)
            rate = r;
    return rate;
}

// The bitrates (kb/s) for which libvorbis can set up its bitrate management, per channel of a
// mono stream and for a stereo pair, by rate; measured on Debian's libvorbis 1.3.7 at the edges
// of each of its set-up ranges, and the narrowest of each range kept.
struct VorbisRange {
    int upToRate, monoMin, monoMax, stereoMin, stereoMax;
};
constexpr VorbisRange vorbisRanges[] = {{9000, 8, 42, 12, 84},     {15000, 12, 50, 16, 100},
                                        {19000, 16, 100, 24, 200}, {26000, 16, 90, 30, 180},
                                        {40000, 30, 190, 36, 380}, {48000, 32, 240, 45, 500}};

} // namespace

std::string outputExtension(std::string_view outputPath)
{
    const std::string_view name = fileNameOf(outputPath);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : asciiLower(name.substr(dot + 1));
}

bool holdsCover(std::string_view e)
{
    return isOneOf(e, {"mp3", "flac", "m4a"});
}

bool takesQualityZero(std::string_view e)
{
    return !isOneOf(e, {"ogg", "mka", "aac", "m4a"});
}

Depth sourceDepth(const Tffinfo& ffinfo)
{
    // A lossy decoder's float samples are no depth of the source's.
    const bool lossless = ffinfo.codec.starts_with("pcm_") ||
                          isOneOf(ffinfo.codec, {"flac", "alac", "wavpack", "ape", "tta", "mlp",
                                                 "truehd", "tak", "shorten"});
    if (!lossless)
        return Depth::unknown;
    const std::string& f = ffinfo.sampleformat;
    const auto bitsAt = f.find(" bit)");
    int bits = 0;
    if (bitsAt != std::string::npos) {
        const auto open = f.rfind('(', bitsAt);
        if (open != std::string::npos)
            bits = static_cast<int>(readDecimal(f.substr(open + 1, bitsAt - open - 1)).value_or(0));
    }
    const std::string base = f.substr(0, f.find(' '));
    if (base == "u8" || base == "u8p")
        return Depth::bits8;
    if (base == "s16" || base == "s16p")
        return bits > 0 && bits <= 8 ? Depth::bits8 : Depth::bits16;
    if (base == "s32" || base == "s32p" || base == "s64" || base == "s64p") {
        if (bits > 0 && bits <= 16)
            return Depth::bits16;
        return bits > 0 && bits <= 24 ? Depth::bits24 : Depth::bits32;
    }
    if (base == "flt" || base == "fltp")
        return Depth::float32;
    if (base == "dbl" || base == "dblp")
        return Depth::float64;
    return Depth::unknown;
}

std::string pcmCodec(std::string_view e, Depth depth)
{
    const bool wav = e == "wav";
    if (!wav && !isOneOf(e, {"aif", "aiff", "aifc", "au"}))
        return {};
    switch (depth) {
    case Depth::bits8:
        return wav ? "pcm_u8" : "pcm_s8";
    case Depth::bits24:
        return wav ? "pcm_s24le" : "pcm_s24be";
    case Depth::bits32:
        return wav ? "pcm_s32le" : "pcm_s32be";
    case Depth::float32:
        return wav ? "pcm_f32le" : "pcm_f32be";
    case Depth::float64:
        return wav ? "pcm_f64le" : "pcm_f64be";
    case Depth::unknown:
    case Depth::bits16:
        break;
    }
    return {};
}

std::string flacSampleFormat(std::string_view e, Depth depth)
{
    return e == "flac" && (depth == Depth::bits8 || depth == Depth::bits16) ? "s16" : "";
}

int outputSampleRate(std::string_view e, int rate, bool withBitrate)
{
    if (rate <= 0)
        return 0;
    int chosen = rate;
    if (e == "mp3")
        chosen = nearestRate(rate, {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000});
    else if (isOneOf(e, {"aac", "m4a"}))
        chosen = nearestRate(rate, {7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100,
                                    48000, 64000, 88200, 96000});
    else if (isOneOf(e, {"ac3", "ra"}))
        chosen = nearestRate(rate, {32000, 44100, 48000});
    else if (e == "mp2")
        chosen = nearestRate(rate, {16000, 22050, 24000, 32000, 44100, 48000});
    else if (e == "wma")
        chosen = std::min(rate, 48000);
    else if (isVorbis(e) && withBitrate)
        chosen = std::clamp(rate, 8000, 48000);
    return chosen == rate ? 0 : chosen;
}

int outputChannels(std::string_view e, int channels)
{
    int most = 0; // no limit that a source reaches
    if (isOneOf(e, {"mp3", "mp2", "wma"}))
        most = 2;
    else if (isOneOf(e, {"ac3", "ra"}))
        most = 6;
    else if (isOneOf(e, {"aac", "m4a", "ogg", "mka", "flac"}))
        most = 8;
    return most > 0 && channels > most ? most : 0;
}

std::string encoderBitrate(const std::string& abitrate, std::string_view e, int rate, int channels)
{
    const auto value = readDecimal(abitrate);
    if (!value)
        return abitrate;
    if (e == "mp2") {
        // MP2 takes only the rates of its table and refuses any other ("bitrate 69 is not allowed
        // in mp2"); below 32 kHz the table is the half-rate one.
        if (rate > 0 && rate < 32000)
            return std::to_string(tableRateAtMost(
                *value, {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}));
        return std::to_string(tableRateAtMost(
            *value, {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}));
    }
    if (isVorbis(e) && rate > 0 && channels > 0) {
        // Outside its range libvorbis refuses to start ("encoder setup failed").
        const VorbisRange* range = &vorbisRanges[std::size(vorbisRanges) - 1];
        for (const VorbisRange& r : vorbisRanges)
            if (rate <= r.upToRate) {
                range = &r;
                break;
            }
        const int low = channels == 2 ? range->stereoMin : range->monoMin * channels;
        const int high = channels == 2 ? range->stereoMax : range->monoMax * channels;
        if (*value < low)
            return std::to_string(low);
        if (*value > high)
            return std::to_string(high);
        return abitrate;
    }
    if (isOneOf(e, {"ac3", "ra"}) && channels > 2 && *value < 64) {
        // Too few bits for surround: "Bit allocation failed".
        return "64";
    }
    return abitrate;
}

std::string delayMilliseconds(const Seconds& seconds)
{
    const double ms = static_cast<double>(seconds.value * 1000);
    std::array<char, 512> buffer{};
    // %.15g: no trailing zeros, no point for whole numbers.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), ms,
                                   std::chars_format::general, 15);
    std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
    if (text.find('e') != std::string::npos) {
        // Beyond what the edits can hold; still no exponent.
        auto fixed = std::to_chars(buffer.data(), buffer.data() + buffer.size(), ms,
                                   std::chars_format::fixed);
        text.assign(buffer.data(), fixed.ec == std::errc() ? fixed.ptr : buffer.data());
    }
    return text;
}

std::string beginTrimFilter(const JobSettings& s)
{
    return trimPart("silenceremove", s);
}

std::string audioFilter(const JobSettings& s)
{
    switch (s.mode) {
    case Mode::trimBegin:
        return trimPart("silenceremove", s);
    case Mode::trimEnd:
        return trimPart("areverse,silenceremove", s) + ",areverse";
    case Mode::trimBoth:
        return trimPart("silenceremove", s) + trimPart(",areverse,silenceremove", s) + ",areverse";
    case Mode::trimAll:
        return "silenceremove=stop_periods=-1:stop_duration=" + s.minimumSound.text +
               ":stop_threshold=" + thresholdFilterValue(s.threshold) +
               ":stop_silence=" + s.keptSilence.text + ":detection=peak";
    case Mode::padBegin:
        // ":" not "|": in a filter "|" would separate per-channel delays.
        return "adelay=delays=" + delayMilliseconds(s.padBegin) + ":all=1";
    case Mode::padEnd:
        return "apad=pad_dur=" + s.padEnd.text;
    case Mode::padBoth:
        return "adelay=delays=" + delayMilliseconds(s.padBegin) +
               ":all=1,apad=pad_dur=" + s.padEnd.text;
    }
    return {};
}

std::string endCutFilter(const JobSettings& settings, const EndCut& cut)
{
    const std::string atrim = "atrim=end_sample=" + std::to_string(cut.endSample);
    // A decoding run feeds the conversion the stream that the analysis saw, beginning's trim
    // included.
    return settings.mode == Mode::trimBoth && !cut.formatChanges
               ? beginTrimFilter(settings) + "," + atrim
               : atrim;
}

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
