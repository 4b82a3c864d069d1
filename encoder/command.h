#pragma once

#include <string>
#include <vector>

namespace velmora
{

// An encoder command in two forms: the argument list that is started (never through a shell) and
// the one-line text form that names the same command, quotes and blanks included.
struct Command {
    std::vector<std::string> args; // args[0] is the program
    std::string text;

    bool operator==(const Command&) const = default;
};

} // namespace velmora
