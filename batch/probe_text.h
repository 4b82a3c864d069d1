#pragma once

#include "batch/ffinfo.h"

#include <string_view>

namespace velmora
{

// Reads duration, bitrate and abitrate from the encoder's description of a file. A field is
// written only when its marker is found, so a field whose marker is missing keeps its value.
// Returns whether the duration is usable: not empty, not "0" and not "N/A".
bool parseDescription(std::string_view text, Tffinfo& info);

// The reason a probe gives for a description without a usable duration.
inline constexpr const char* noDurationReason = "No duration!";

} // namespace velmora
