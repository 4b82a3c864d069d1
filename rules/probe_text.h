#pragma once

#include "rules/ffinfo.h"

#include <string_view>

namespace velmora
{

// Reads duration, bitrate and abitrate from the encoder's description of a file. A field is
// written only when its marker is found, so a field whose marker is missing keeps its value.
// Returns whether the duration is usable: not empty, not "0" and not "N/A".
bool parseDescription(std::string_view text, Tffinfo& info);

// Reads the facts about the streams that a conversion needs (audiostream, codec, sampleformat,
// samplerate, channels, coverstream) from the description's stream lines. Of several audio
// streams it takes the one the encoder would pick itself: a default one first, then the one with
// the most channels, then the first. Each of these fields is written only when a stream line
// gives it.
void parseStreams(std::string_view text, Tffinfo& info);

// The number of channels in a layout as the encoder names it ("mono", "5.1(side)",
// "3 channels"); 0 when unknown.
int channelCount(std::string_view layout);

// The reason a probe gives for a description without a usable duration.
inline constexpr const char* noDurationReason = "No duration!";

} // namespace velmora
