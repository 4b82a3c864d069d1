#pragma once

// The encoder's audio filters that each mode runs, as the "-af" value writes them.

#include "rules/end_cut.h"
#include "rules/job_settings.h"

#include <string>

namespace velmora
{

// Seconds written as milliseconds in general form: 1.000 gives 1000, 1.2345 gives 1234.5, 0.0005
// gives 0.5.
std::string delayMilliseconds(const Seconds& seconds);

// The audio filter chain of the checked mode (the value of "-af").
std::string audioFilter(const JobSettings& settings);

// The trim of the beginning, as the modes that trim the beginning use it.
std::string beginTrimFilter(const JobSettings& settings);

// The filter of the end modes when the end's cut is known: the beginning's trim for the mode that
// trims both ends (unless a decoding run trimmed it already), then atrim to the cut.
std::string endCutFilter(const JobSettings& settings, const EndCut& cut);

} // namespace velmora
