#pragma once

// Where an output goes: its name, its folder, its temporary name while the encoder writes it, and
// the "NEW_" that keeps it off the batch's own files. Decided here alone.

#include "rules/ffinfo.h"
#include "rules/job_settings.h"

#include <string>

namespace velmora
{

class BatchFiles;

// The output file's name: the input's name, or with a format change its name without the
// extension, ".", and the chosen format's extension in lower case.
std::string outputName(const Tffinfo& ffinfo, const JobSettings& settings);

// The folder that takes an output: the output folder, or the sub-folder below it that the file
// came from ("B/C"). Names "", "." and ".." in the sub-folder are dropped, so that an output never
// lands outside the output folder.
std::string outputFolderOf(const std::string& outputfolder, const std::string& subfolder);

// Where the encoder writes before placing: a temporary name in the output's own folder (the
// output folder, or the sub-folder that the output goes to, made before the conversion), so that
// placing is a rename on one file system.
std::string temporaryPathFor(const Tffinfo& ffinfo, const JobSettings& settings);

// The output's folder (outputFolderOf), "/" and the output name, with "NEW_" put before the name
// when the path would name the input: equal up to the case of A to Z, or the same existing file
// (a link, a doubled "/"); and, given the batch's files, again for as long as it names one of
// them. This reads the file system to recognise the same file; it creates nothing.
std::string outputPath(const Tffinfo& ffinfo, const JobSettings& settings,
                       const BatchFiles* files = nullptr);

// Whether two paths name one existing file (same device and inode, links followed).
bool namesSameFile(const std::string& a, const std::string& b);

} // namespace velmora
