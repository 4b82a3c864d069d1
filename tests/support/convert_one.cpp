#include "tests/support/convert_one.h"

#include "batch/conversion_run.h"
#include "batch/output_files.h"
#include "batch/output_names.h"

namespace velmora::test
{

bool convertOne(std::string& reason, const Tffinfo& ffinfo, const FieldTexts& texts,
                FileProgress& progress, BatchFiles* files, std::string* detail)
{
    const JobSettings settings = settingsOf(texts);
    // The encoder writes beside the output under a name of its own; only a finished output takes
    // the output's name, so a failure, a Cancel or the program's end never leaves a half-written
    // file under it, nor harms a file that had the name before.
    const OutputPlace place = outputPlaceOf(ffinfo.filename, {}, settings);
    const TemporaryOutput temporary(temporaryPathFor(place));
    const ConversionRun run =
        convertInto(reason, ffinfo, settings, progress, temporary.path(), detail);
    if (run.stopped)
        return run.result; // the unfinished output goes with the temporary name
    if (!run.result) {
        if (detail != nullptr)
            *detail = withOutputName(*detail, temporary.path(), outputPath(place, files));
        return false;
    }
    return placeConverted(reason, temporary.path(), place, files, detail);
}

} // namespace velmora::test
