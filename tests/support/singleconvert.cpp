/*
 * Runs one conversion through the tests' convertOne with the host's settings, wrapping host and
 * progress dialog in a DialogProgress as the report.
 */
#include "tests/support/singleconvert.h"

#include "tests/support/convert_one.h"
#include "ui/batch_host.h"
#include "ui/dialog_progress.h"

namespace velmora
{

bool singleconvert(std::string& reason, const Tffinfo& ffinfo, BatchHost& host, Tprogress& progress,
                   BatchFiles* files, std::string* detail)
{
    DialogProgress report(host, progress);
    return test::convertOne(reason, ffinfo, host.fieldTexts(), report, files, detail);
}

} // namespace velmora
