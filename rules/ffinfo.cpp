/*
 * Computes a Duration's seconds from its text, once, when constructed.
 */
#include "rules/ffinfo.h"

#include "rules/progress_line.h"

#include <utility>

namespace velmora
{

Duration::Duration(std::string described) : text(std::move(described)), seconds(totalDuration(text))
{
}

} // namespace velmora
