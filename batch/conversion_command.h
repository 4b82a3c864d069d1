#pragma once

#include "batch/end_trim.h"
#include "batch/ffinfo.h"
#include "batch/job_settings.h"
#include "encoder/command.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora
{

class BatchFiles;

// The output file's name: the input's name, or with a format change its name without the
// extension, ".", and the chosen format's extension in lower case.
std::string outputName(const Tffinfo& ffinfo, const JobSettings& settings);

// The output folder, "/" and the output name, with "NEW_" put before the name when the path would
// name the input: equal up to the case of A to Z, or the same existing file (a link, a doubled
// "/"); and, given the batch's files, again for as long as it names one of them. This reads the
// file system to recognise the same file; it creates nothing.
std::string outputPath(const Tffinfo& ffinfo, const JobSettings& settings,
                       const BatchFiles* files = nullptr);

// Whether two paths name one existing file (same device and inode, links followed).
bool namesSameFile(const std::string& a, const std::string& b);

// Seconds as typed, written as milliseconds in general form: 1.000 gives 1000, 1.2345 gives
// 1234.5, 0.0005 gives 0.5. A text that is not a number goes through unchanged, for the encoder
// to refuse.
std::string delayMilliseconds(std::string_view seconds);

// The audio filter chain of the checked mode (the value of "-af").
std::string audioFilter(const JobSettings& settings);

// The trim of the beginning, as the modes that trim the beginning use it.
std::string beginTrimFilter(const JobSettings& settings);

// The conversion command for the file in ffinfo, writing to outputPath, as an argument list and
// its exact text form. With an end cut, the end modes stop at the cut instead of reversing.
Command conversionCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                          const std::string& clientpath, const std::string& outputPath,
                          const std::optional<EndCut>& endCut = std::nullopt);

} // namespace velmora
