#pragma once

#include <string>
#include <string_view>

namespace velmora
{

// A text for a terminal, with its control characters shown as escapes the way `ls -b` shows them
// ("\n", "\033", "\302\233"), so that a file's name can neither move the cursor, retitle the
// window nor clear the screen. With `keepLineBreaks`, "\n" still breaks the line (a message of
// several lines); a name's own line break then breaks it too, which does no harm.
std::string escapedForTerminal(std::string_view text, bool keepLineBreaks = false);

} // namespace velmora
