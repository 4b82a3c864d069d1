#include "batch/conversion_command.h"

#include "batch/output_files.h"
#include "batch/text.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace velmora
{

namespace
{

// MP2 allows no audio bitrate above this; a WAV input probes at 1411 kb/s.

std::string_view fileNameOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string trimPart(const std::string& prefix, const JobSettings& s)
{
    return prefix + "=start_periods=1:start_duration=" + s.ed_2option() +
           ":start_threshold=0.01:start_silence=" + s.ed_5option() + ":detection=peak";
}

// The audio bitrate as given to the encoder. MP2 takes only the rates of its table and refuses
// any other ("bitrate 69 is not allowed in mp2"), so a probed rate goes down to the nearest rate
// of the table at or below it, and never above 384, the table's highest.
std::string audioBitrate(const std::string& abitrate, const std::string& outputPath)
{
    const std::string_view name = fileNameOf(outputPath);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || asciiLower(name.substr(dot)) != ".mp2")
        return abitrate;
    const auto value = readDecimal(abitrate);
    if (!value)
        return abitrate;
    static constexpr int mp2Rates[] = {32,  48,  56,  64,  80,  96,  112,
                                       128, 160, 192, 224, 256, 320, 384};
    int rate = mp2Rates[0];
    for (const int r : mp2Rates)
        if (r <= *value)
            rate = r;
    return std::to_string(rate);
}

} // namespace

std::string outputName(const Tffinfo& ffinfo, const JobSettings& settings)
{
    const std::string_view name = fileNameOf(ffinfo.filename);
    if (!settings.formatConverting())
        return std::string(name);
    const std::string format = settings.audioFormat();
    const std::string extension = asciiLower(format.size() > 2 ? format.substr(2) : "");
    return std::string(name.substr(0, name.rfind('.'))) + "." + extension;
}

bool namesSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::string outputPath(const Tffinfo& ffinfo, const JobSettings& settings, const BatchFiles* files)
{
    std::string path = settings.outputfolder() + "/" + outputName(ffinfo, settings);
    if (asciiLower(path) == asciiLower(ffinfo.filename) || namesSameFile(path, ffinfo.filename))
        path = withNewPrefix(path);
    // The output must never be the input, whatever links lead there, nor another file of the
    // batch: a later input before its turn, or an earlier file's output.
    while (namesSameFile(path, ffinfo.filename) || (files != nullptr && files->holds(path)))
        path = withNewPrefix(path);
    return path;
}

std::string delayMilliseconds(std::string_view seconds)
{
    const auto value = readDecimal(seconds);
    if (!value)
        return std::string(seconds);
    const double ms = static_cast<double>(*value * 1000);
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
    switch (s.mode()) {
    case Mode::begin:
        return trimPart("silenceremove", s);
    case Mode::end:
        return trimPart("areverse,silenceremove", s) + ",areverse";
    case Mode::beginend:
        return trimPart("silenceremove", s) + trimPart(",areverse,silenceremove", s) + ",areverse";
    case Mode::all:
        return "silenceremove=stop_periods=-1:stop_duration=" + s.ed_2option() +
               ":stop_threshold=0.01:stop_silence=" + s.ed_5option() + ":detection=peak";
    case Mode::begin2:
        // ":" not "|": in a filter "|" would separate per-channel delays.
        return "adelay=delays=" + delayMilliseconds(s.ed_beginsec()) + ":all=1";
    case Mode::end2:
        return "apad=pad_dur=" + s.ed_endsec();
    case Mode::all2:
        return "adelay=delays=" + delayMilliseconds(s.ed_beginsec2()) +
               ":all=1,apad=pad_dur=" + s.ed_endsec2();
    }
    return {};
}

Command conversionCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                          const std::string& clientpath, const std::string& outputPath,
                          const std::optional<EndCut>& endCut)
{
    Command command;
    auto option = [&command](const std::string& name, const std::string& value) {
        command.args.push_back(name);
        command.args.push_back(value);
        command.text += " " + name + " " + value;
    };

    command.args = {clientpath, "-i", ffinfo.filename, "-y"};
    command.text = clientpath + " -i \"" + ffinfo.filename + "\" -y ";
    option("-af", endCut ? endCutFilter(settings, *endCut) : audioFilter(settings));
    option("-q:a", "0");
    if (!ffinfo.abitrate.empty())
        option("-b:a", audioBitrate(ffinfo.abitrate, outputPath) + "k");
    if (!ffinfo.bitrate.empty())
        option("-b", ffinfo.bitrate + "k");
    option("-map_metadata", "0:g");
    command.args.push_back(outputPath);
    command.text += " \"" + outputPath + "\"";
    return command;
}

} // namespace velmora
