#pragma once

// The settings' fields as both faces take them: the most characters each field holds and the
// text it starts with. The window's fields and velmora-cli's options are held to the same rules.

#include "rules/silence_threshold.h"

#include <string_view>

namespace velmora
{

struct FieldRule {
    int maxLength;
    std::string_view initial;
};

inline constexpr FieldRule minimumDurationField{5, "0.01"};     // ed_2option
inline constexpr FieldRule keptSilenceField{5, "0.00"};         // ed_5option
inline constexpr FieldRule thresholdField{6, defaultThreshold}; // ed_threshold
inline constexpr FieldRule paddingField{7, "1.000"}; // ed_beginsec, ed_endsec and their "2" pair

} // namespace velmora
