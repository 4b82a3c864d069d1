#pragma once

#include <string>
#include <vector>

namespace velmora
{

// What the program's own options asked for. Qt's options (-platform, -style, ...) are Qt's and
// pass untouched.
struct CommandLine {
    int jobs = 0;      // files converted at once; 0: as many as the machine has cores
    std::string error; // why the command line cannot be used; empty when it can
};

// Reads "--jobs N" or "--jobs=N" (N a whole number of 1 or more; a larger one than the program can
// count is the largest it can) from the arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

} // namespace velmora
