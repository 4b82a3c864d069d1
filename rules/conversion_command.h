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
