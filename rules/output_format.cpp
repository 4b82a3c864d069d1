#include "rules/output_format.h"

#include "rules/text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

namespace velmora
{

namespace
{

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

} // namespace velmora
