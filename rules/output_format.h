#pragma once

// What an output's format decides for its command: the codec, depth, rate, channels and bitrate
// that keep what the format can hold of the source.

#include "rules/ffinfo.h"

#include <string>
#include <string_view>

namespace velmora
{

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

} // namespace velmora
