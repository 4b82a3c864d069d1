#pragma once

#include "batch/ffinfo.h"

#include <string>

namespace velmora
{

class BatchHost;
class Tprogress;

// Converts the file named in ffinfo with the host's settings into the host's output folder, moving
// the progress dialog's Gauge1 and Label1 as the encoder reports its position. True when the
// encoder reported progress and ended by itself with status 0, or was stopped through stopflag
// after reporting progress. On failure the reason is a failure text of the encoder ("No such
// file", "Assertion failed", "Conversion failed"), a run failure code "singleconvert_1" to
// "singleconvert_4", or left as it was (no progress reported, or stopped before any).
bool singleconvert(std::string& reason, const Tffinfo& ffinfo, BatchHost& host,
                   Tprogress& progress);

} // namespace velmora
