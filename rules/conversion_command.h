#pragma once

#include "encoder/command.h"
#include "rules/end_cut.h"
#include "rules/ffinfo.h"
#include "rules/job_settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora
{

// Seconds written as milliseconds in general form: 1.000 gives 1000, 1.2345 gives 1234.5, 0.0005
// gives 0.5.
std::string delayMilliseconds(const Seconds& seconds);

// The audio filter chain of the checked mode (the value of "-af").
std::string audioFilter(const JobSettings& settings);

// The trim of the beginning, as the modes that trim the beginning use it.
std::string beginTrimFilter(const JobSettings& settings);

// What the output's format decides, from the extension of the output path's file name alone
// (lower case, without the "."), since the output may be written under a temporary name first.
std::string outputExtension(std::string_view outputPath);

// Whether the format carries the input's cover picture: MP3, FLAC and M4A do.
bool holdsCover(std::string_view extension);

// Whether "-q:a 0" goes to the encoder. It asks LAME for its best quality, but overrides the
// bitrate of the Vorbis (OGG, MKA) and AAC (AAC, M4A) encoders with a low quality; the other
// encoders ignore it.
bool takesQualityZero(std::string_view extension);

// The depth of the source's samples, where the source keeps one (a lossless codec).
enum class Depth { unknown, bits8, bits16, bits24, bits32, float32, float64 };
Depth sourceDepth(const Tffinfo& ffinfo);

// The audio codec option a PCM output needs to keep the source's depth ("pcm_s24le" for a 24-bit
// source to WAV), or empty when the format's default keeps it (16 bit) or is no PCM format.
std::string pcmCodec(std::string_view extension, Depth depth);

// The sample format a FLAC output needs to keep a 16- or 8-bit source at 16 bit (FLAC's own
// choice after the filters is 24 bit); empty otherwise.
std::string flacSampleFormat(std::string_view extension, Depth depth);

// The sample rate to resample to, at the end of the filter chain, when the output's encoder cannot
// take the source's: the nearest
// rate that it can take (the higher one of two as near). 0 when the source's rate is kept or
// unknown. `withBitrate` says whether an audio bitrate is passed: Vorbis manages a bitrate only
// from 8 to 48 kHz.
int outputSampleRate(std::string_view extension, int sourceRate, bool withBitrate);

// The channel count to ask for when the format holds fewer channels than the source has (a
// downmix); 0 when the source's channels are kept or unknown.
int outputChannels(std::string_view extension, int sourceChannels);

// The audio bitrate as given to the encoder: the probed one, brought into the range that the
// output's encoder accepts at the output's rate and channel count (MP2's tables, Vorbis's
// managed range, AC3's least for surround). Text that is not a number goes through unchanged.
std::string encoderBitrate(const std::string& abitrate, std::string_view extension, int rate,
                           int channels);

// The filter of the end modes when the end's cut is known: the beginning's trim for the mode that
// trims both ends (unless a decoding run trimmed it already), then atrim to the cut.
std::string endCutFilter(const JobSettings& settings, const EndCut& cut);

// The end's analysis command: decodes the file, trims its beginning for the mode that trims both
// ends, and writes 32-bit float WAV to `sink` (a pipe). With `keepFormat` the encoder fails
// instead of rebuilding its filters when the decoded format changes midway, which tells such
// files.
Command endAnalysisCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                           const std::string& clientpath, const std::string& sink,
                           bool keepFormat = false);

// The command with "-reinit_filter 0" after the program: the encoder fails where the decoded format
// changes midway instead of rebuilding its filters there.
Command refusingFormatChange(Command command);

// The conversion command for the file in ffinfo, writing to outputPath, as an argument list and
// its exact text form. With an end cut, the end modes stop at the cut instead of reversing. With
// a `decodedInput` (a WAV stream such as "pipe:7" that a decoding run writes), the audio comes
// from it and the tags and cover from the file itself. With a `cutScriptPath`, the audio is the
// output of that graph (cutScriptFor) instead of the mode's filter.
Command conversionCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                          const std::string& clientpath, const std::string& outputPath,
                          const std::optional<EndCut>& endCut = std::nullopt,
                          const std::string& decodedInput = {},
                          const std::string& cutScriptPath = {});

} // namespace velmora
