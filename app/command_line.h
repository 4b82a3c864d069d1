#pragma once

#include <string>
#include <vector>

namespace velmora
{

// What the command line asks for. Qt's own options (-platform, -style, ...) are Qt's and pass
// untouched; any other argument that starts with "-" is refused. The rest are files and folders
// to list, as a file manager's "Open With" hands them over.
struct CommandLine {
    int jobs = 0;                   // files converted at once; 0: as many as the machine has cores
    std::vector<std::string> names; // files and folders to list, in the order given
    std::string error;  // why the command line cannot be used, for standard error; status 2
    std::string answer; // what --help or --version print on standard output; status 0
};

// Reads the arguments after the program's name, in order, until the first that ends the program
// (a refused argument, --help or --version):
// - "--jobs N" or "--jobs=N": N a whole number of 1 or more; a larger one than the program can
//   count is the largest it can.
// - "-h", "--help": the usage text; "--version": "velmora <version>".
// - "--": ends the options; every argument after it is a name, even one that starts with "-".
// - any other argument that does not start with "-" (or is "-" alone): a name.
// - Qt's options with their values, spelt with one dash or two, as Qt reads them.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text of --help and of --version, each ending in a newline.
std::string usageText();
std::string versionText();

} // namespace velmora
