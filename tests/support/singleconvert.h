#pragma once

#include "rules/ffinfo.h"

#include <string>

namespace velmora
{

class BatchFiles;
class BatchHost;
class Tprogress;

// Converts the file named in ffinfo with the host's settings into the host's output folder, moving
// the progress dialog's Gauge1 and Label1 as the encoder reports its position. True when the
// encoder reported progress and ended by itself with status 0, or was stopped through stopflag
// after reporting progress. On failure the reason is a failure text of the encoder ("No such
// file", "Assertion failed", "Conversion failed"), a run failure code "singleconvert_1" to
// "singleconvert_4", or left as it was (no progress reported, or stopped before any).
//
// The encoder writes to a temporary file beside the output, which takes the output's name only
// after a successful run (an earlier file of that name goes to the trash); a failed or stopped
// run leaves nothing behind. `files`, when given, are the batch's files that the output must not
// replace, and receive the output once written. `detail`, when given, receives on failure the
// encoder's own error line, or the system's reason when the output could not take its name.
bool singleconvert(std::string& reason, const Tffinfo& ffinfo, BatchHost& host, Tprogress& progress,
                   BatchFiles* files = nullptr, std::string* detail = nullptr);

} // namespace velmora
