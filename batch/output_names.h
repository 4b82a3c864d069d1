#pragma once

// Where an output goes: its folder, its name, its temporary name while the encoder writes it, and
// the "NEW_" that keeps it off the batch's own files. Decided here alone, once per file.

#include "rules/job_settings.h"

#include <string>

namespace velmora
{

class BatchFiles;
struct Placement;

// Where one file's output goes.
struct OutputPlace {
    std::string input;  // the input's full path, whose name the output never takes
    std::string base;   // the output folder, which exists
    std::string folder; // base, or the sub-folder below it that the input came from ("base/B/C")
    std::string name;   // the output's file name: the input's, or with a format change its name
                        // without the extension, "." and the format's extension in lower case
};

// The place of the output of `input`, found in `subfolder` ("B/C") of an added folder, or in none.
OutputPlace outputPlaceOf(const std::string& input, const std::string& subfolder,
                          const JobSettings& settings);

// The folder that takes an output: the output folder, or the sub-folder below it that the file
// came from ("B/C"). Names "", "." and ".." in the sub-folder are dropped, so that an output never
// lands outside the output folder.
std::string outputFolderOf(const std::string& outputfolder, const std::string& subfolder);

// Makes the output's folder and those between it and the output folder. Returns 0, or the
// system's error number and, in `failed`, the folder that could not be made.
int makeOutputFolder(const OutputPlace& place, std::string& failed);

// Where the encoder writes before placing: a temporary name in the output's own folder, so that
// placing is a rename on one file system.
std::string temporaryPathFor(const OutputPlace& place);

// The output's folder, "/" and its name, with "NEW_" put before the name when the path would name
// the input: equal up to the case of A to Z, or the same existing file (a link, a doubled "/");
// and, given the batch's files, again for as long as it names one of them. This reads the file
// system to recognise the same file; it creates nothing.
std::string outputPath(const OutputPlace& place, const BatchFiles* files = nullptr);

// Gives a converted temporary file its output's name, decided now: "NEW_" for as long as it names
// one of the batch's `files`, which then receive it. An earlier file of that name that is not the
// batch's goes to the trash. On failure the reason is "Conversion failed" and `detail` the system's
// reason; the temporary file stays for its owner to remove.
// `placed`, when given, receives where the output went and where a file it replaced went.
bool placeConverted(std::string& reason, const std::string& temporaryPath, const OutputPlace& place,
                    BatchFiles* files, std::string* detail = nullptr, Placement* placed = nullptr);

// Whether two paths name one existing file (same device and inode, links followed).
bool namesSameFile(const std::string& a, const std::string& b);

} // namespace velmora
