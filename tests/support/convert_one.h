#pragma once

#include "rules/ffinfo.h"
#include "rules/field_texts.h"

#include <string>

namespace velmora
{

class BatchFiles;
class FileProgress;

namespace test
{

// Converts the file named in ffinfo with `settings` into their output folder, as a batch converts
// each of its files: into a temporary file beside the output, which takes the output's name only
// after a successful run (an earlier file of that name goes to the trash); a failed or stopped run
// leaves nothing behind. Unlike the batch, it takes ffinfo as given, with no probe first, so a test
// can state a file's facts. True when the encoder reported progress and ended by itself with
// status 0, or was stopped after reporting progress. On failure the reason is a failure text of
// the encoder, a run failure code "singleconvert_1" to "singleconvert_4", or left as it was.
// `files`, when given, are the batch's files that the output must not replace, and receive the
// output once written. `detail`, when given, receives on failure the encoder's own error line, or
// the system's reason when the output could not take its name.
bool convertOne(std::string& reason, const Tffinfo& ffinfo, const FieldTexts& settings,
                FileProgress& progress, BatchFiles* files = nullptr, std::string* detail = nullptr);

} // namespace test
} // namespace velmora
