#pragma once

#include <string>

namespace velmora
{

// The directory that stands in for the Windows directory: WINDIR when it is set and not empty,
// otherwise the directory fixed when the program was built. A relative fixed directory (that of an
// installed program) is taken from the directory of the program's executable.
std::string windowsDirectory();

// Puts another directory in place of the one fixed when the library was built: the installed
// program's, relative to its executable. Called once, before anything runs the encoder.
void setBuiltInWindowsDirectory(const std::string& directory);

// Where the encoder lives. Computed afresh on every call; whether the file exists is left to the
// process start, so a missing encoder shows up as a failed start.
std::string clientpath();

} // namespace velmora
