#pragma once

// The end modes' analysis step for long files.
//
// The end-trim filter reverses the decoded audio, lets silenceremove cut the (now leading) silence
// and reverses back, so the encoder holds the whole file: about 44 MB a minute of stereo. For a
// short file that is nothing, and that one run is the cheapest way. For a long one the same cut is
// found here in one streaming pass: the encoder decodes the file (after the beginning's trim, for
// the mode that trims both ends) into raw samples on a pipe, and EndScanner (end_scan.h) replays
// silenceremove's decisions as the reversed run would take them. The conversion then runs forward
// and stops at the sample found (atrim, built by conversion_command.h from the EndCut handed over),
// so it holds no more than any other mode.

#include "analysis/end_scan.h"
#include "rules/end_cut.h"
#include "rules/ffinfo.h"
#include "rules/job_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora
{

class FileProgress;

// The most decoded audio, in bytes, that the reversing filter may hold for a file: its two
// reversals keep the whole file in double-precision samples.
inline constexpr std::int64_t reversibleBytes = 200'000'000;

// The decoded size of the file the probe described, in double-precision samples; nullopt when the
// description lacks its length, rate or channels.
std::optional<std::int64_t> decodedBytes(const Tffinfo& ffinfo);

// How a conversion finds the end of the sound.
enum class EndPath {
    none,      // not an end mode
    reversing, // the reversing filter, as the encoder takes it (parameters it may refuse, or an
               // encoder whose silenceremove the scan does not replay)
    oneRun,    // the reversing filter, for a file known to fit reversibleBytes once decoded; should
               // its decoded format change midway, the analysis after all
    analysis,  // the analysis pass, then a conversion that stops at the cut
};

EndPath endPathFor(const JobSettings& settings, std::string_view encoderVersion,
                   const Tffinfo& ffinfo);

// Whether the encoder's output says that the decoded format changed midway while it was told not
// to rebuild its filters ("-reinit_filter 0").
bool formatChangeRefused(std::string_view encoderText);

// The file's work is shared between the passes: the analysis takes this part of the gauge's share
// for the file, the conversion the rest.
inline constexpr double analysisShare = 0.3;

// The position, in seconds of the file's `total`, that a pass at `position` of its `length`
// stands for: the analysis runs over [0, analysisShare), the conversion over the rest. A length
// of zero or less counts as done.
long double analysisGaugeSeconds(long double position, double total);
long double conversionGaugeSeconds(long double position, long double length, double total);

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
