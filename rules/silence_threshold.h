#pragma once

// The level below which sound counts as silence, as the person types it (dB) and as the encoder's
// silenceremove takes it.

#include "rules/job_settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora
{

// The default, -40 dB: the 0.01 that the trim filters have always carried.
inline constexpr std::string_view defaultThreshold = "-40";

// The threshold text that asks for the automatic choice, in the field's place.
inline constexpr std::string_view automaticThreshold = "auto";

// The thresholds that may be set, in dB: from about one step of 16-bit audio (-90.3 dB) up to full
// scale.
inline constexpr double lowestThreshold = -90;
inline constexpr double highestThreshold = 0;

// The value of a dB text as the field holds it: an optional minus sign, digits, optionally a point
// and digits. Nothing for any other text.
std::optional<double> thresholdDecibels(std::string_view text);

// A threshold of this level in dB, written as the automatic choice writes it ("-47.5").
Threshold thresholdAt(double decibels);

// The linear level that the encoder compares with, computed as its parser computes "dB" values.
double thresholdLevel(const Threshold& threshold);

} // namespace velmora
