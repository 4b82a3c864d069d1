#pragma once

#include "batch/batch_report.h"

#include <cstdio>
#include <string>
#include <vector>

namespace velmora
{

struct JobSettings;

// The output each file of the list will take, decided in list order as the batch decides them:
// "NEW_" before a name that is the input's or another file's of the batch (a later input, an
// earlier output). A file of another name already there goes to the trash when the batch places
// its output, so it does not change the name.
std::vector<std::string> plannedOutputs(const std::vector<BatchItem>& items,
                                        const JobSettings& settings);

// One line of the dry run: "<input>\t<output>\t<length after>", the length as the list's "After"
// column shows it.
std::string dryRunLine(const std::string& input, const std::string& output,
                       const std::string& after);

struct DryRunEnd {
    int failures = 0; // files that could not be read, or settings the encoder would refuse
    bool completed = false;
};

// Writes nothing but `out`: each file is decoded once, as the window's preview decodes it (several
// at once, as the batch would run them), and its line is printed in list order as soon as every
// line before it is. A termination signal ends it between two lines.
DryRunEnd dryRun(const BatchOrder& order, std::FILE* out);

} // namespace velmora
