#pragma once

#include "rules/ffinfo.h"

#include <memory>
#include <string>

namespace velmora
{

class FileProgress;
struct JobSettings;
struct LevelTrace;

// How a conversion's encoder run ended: `result` is what the conversion returns, `stopped` tells
// that Cancel ended it (its output must not be kept, whatever `result` says).
struct ConversionRun {
    bool result = false;
    bool stopped = false;
    long double outputSeconds = -1; // the encoder's last clock: the output's length; -1 unknown
};

// Converts the file named in ffinfo with `settings` into `temporaryPath` (first finding the end's
// cut for the end modes), reporting the encoder's progress to `report`. Succeeds when the encoder
// reported progress, ended by itself with status 0 and left a regular file there. On failure the
// reason is a failure text of the encoder, a run failure code "singleconvert_1" to
// "singleconvert_4", "Conversion failed", or left as it was (no progress reported), and `detail`,
// when given, receives the encoder's own error line as it printed it. `levels`, when given, are
// the file's levels as read before, which spare trim all and the automatic threshold their
// reading run.
ConversionRun convertInto(std::string& reason, const Tffinfo& ffinfo, const JobSettings& settings,
                          FileProgress& report, const std::string& temporaryPath,
                          std::string* detail = nullptr,
                          std::shared_ptr<const LevelTrace> levels = nullptr);

// The encoder's line names the temporary file; the person knows the output by its real name.
std::string withOutputName(std::string line, const std::string& temporaryPath,
                           const std::string& output);

} // namespace velmora
