#pragma once

// Trimming the end of a file without reversing it in memory.
//
// The end-trim filter reverses the decoded audio, lets silenceremove cut the (now leading) silence
// and reverses back, so the encoder holds the whole file. The same cut is found here in one
// streaming pass: the encoder decodes the file (after the beginning's trim, for the mode that trims
// both ends) into raw samples on a pipe, and EndScanner (end_scan.h) replays silenceremove's
// decisions as the reversed run would take them. The conversion then runs forward and stops at the
// sample found (atrim), so it holds no more than any other mode. This part holds the commands and
// the run, and hands the cut to the command builder.

#include "batch/end_scan.h"
#include "batch/ffinfo.h"
#include "batch/job_settings.h"
#include "encoder/command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora
{

class FileProgress;

// Whether the conversion finds the end by an analysis pass: an end mode (trim the end, trim both
// ends) whose parameters the encoder accepts, with an encoder whose silenceremove the scan
// replays. Otherwise the reversing filter stays, so that the encoder decides (and reports refused
// parameters) as before.
bool cutsEndByAnalysis(const JobSettings& settings, std::string_view encoderVersion);

// Where the final conversion stops: the count of samples kept of the stream that reaches atrim
// (the decoded input, or its beginning-trimmed form).
struct EndCut {
    std::int64_t endSample = 0;
    int sampleRate = 0;
    // The decoded format changes midway: the encoder rebuilds its filters there, so the count
    // holds only for a stream decoded beforehand (by endAnalysisCommand, feeding the conversion).
    bool formatChanges = false;

    bool operator==(const EndCut&) const = default;
};

// The filter of the end modes when the cut is known: the beginning's trim for the mode that trims
// both ends (unless a decoding run trimmed it already), then atrim to the cut.
std::string endCutFilter(const JobSettings& settings, const EndCut& cut);

// The analysis command: decodes the file, trims its beginning for the mode that trims both ends,
// and writes 32-bit float WAV to `sink` (a pipe). With `keepFormat` the encoder fails instead of
// rebuilding its filters when the decoded format changes midway, which tells such files.
Command endAnalysisCommand(const Tffinfo& ffinfo, const JobSettings& settings,
                           const std::string& clientpath, const std::string& sink,
                           bool keepFormat = false);

// The file's work is shared between the passes: the analysis takes this part of the gauge's share
// for the file, the conversion the rest.
inline constexpr double analysisShare = 0.3;

// The position, in seconds of the file's `total`, that a pass at `position` of its `length`
// stands for: the analysis runs over [0, analysisShare), the conversion over the rest. A length
// of zero or less counts as done.
long double analysisGaugeSeconds(long double position, double total);
long double conversionGaugeSeconds(long double position, long double length, double total);

// The length in seconds of what the final conversion writes.
long double cutSeconds(const EndCut& cut);

// The analysis pass for an end mode, run through runclient with the conversion's hooks, codes and
// Cancel, the gauge moving over the analysis's share. Gives the cut when the pass completed.
// Otherwise the pass failed or was stopped: `result` is what the conversion returns (false after
// a failure, with the reason set as for a conversion; after a Cancel, whether progress was
// reported) and no further pass must run. `progressed` tells whether a progress line was handled.
// `detail`, when given, receives on a failure the encoder's own error line, as for a conversion.
// A file whose decoded format changes midway takes a second pass that lets the encoder rebuild its
// filters; its cut says so.
std::optional<EndCut> findEndCut(std::string& reason, bool& result, bool& progressed,
                                 const Tffinfo& ffinfo, const JobSettings& settings,
                                 FileProgress& report, std::string* detail = nullptr);

} // namespace velmora
