#pragma once

// The pass in which a conversion reads its file's levels before it converts: trim all places its
// cuts from them, and the automatic threshold its level. The file is decoded as the preview
// decodes it (preview_decode.h), so the conversion cuts what the preview shows.

#include "analysis/level_trace.h"
#include "rules/ffinfo.h"

#include <memory>
#include <string>

namespace velmora
{

class FileProgress;

// Decodes the file named in ffinfo through runclient with the conversion's codes, Cancel and
// progress, the gauge moving over the analysis's share (end_trim.h). Gives the trace when the pass
// completed. Otherwise the pass failed or was stopped: `result` is what the conversion returns
// (false after a failure, with the reason set as for a conversion; after a Cancel, whether
// progress was reported), and `detail`, when given, receives the encoder's own error line.
std::shared_ptr<const LevelTrace> tracePass(std::string& reason, bool& result, bool& progressed,
                                            const Tffinfo& ffinfo, FileProgress& report,
                                            std::string* detail = nullptr);

} // namespace velmora
