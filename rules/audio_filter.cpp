#include "rules/audio_filter.h"

#include <array>
#include <charconv>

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

} // namespace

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

} // namespace velmora
