#pragma once

#include "batch/ffinfo.h"
#include "encoder/command.h"

#include <functional>
#include <string>

class QLineEdit;

namespace velmora
{

// The description invocation: the encoder, "-i" and the file.
Command probeCommand(const std::string& clientpath, const std::string& path);

// Asks the encoder to describe the file and reads its duration and bitrates into ffinfo. The
// encoder's output is collected, exactly as it comes, as the text of edit1. Returns true when a
// usable duration was found; otherwise false with the reason "No duration!" or a run failure code
// "getfileinfo_1" to "getfileinfo_4". When stopRequested (asked at every pass) says stop, the
// encoder is ended and the probe returns false without touching the reason or ffinfo. `detail`,
// when given, receives with "No duration!" the encoder's own error line, if it printed one.
bool getfileinfo(std::string& reason, const std::string& path, Tffinfo& ffinfo, QLineEdit& edit1,
                 std::function<bool()> stopRequested = {}, std::string* detail = nullptr);

} // namespace velmora
