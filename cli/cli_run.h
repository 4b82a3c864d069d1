#pragma once

#include <cstdio>

namespace velmora
{

struct CliOptions;

// velmora-cli once its arguments are read: the list made, the encoder checked, the batch (or the
// dry run) run, the report written. Returns the exit status: 0 when every file was converted, 1
// when a file failed (or could not be), 2 for a list that cannot be made, 128 + the signal when a
// termination signal ended it. Needs a QCoreApplication.
int runCli(const CliOptions& options, std::FILE* out, std::FILE* err);

} // namespace velmora
