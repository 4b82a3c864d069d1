#pragma once

// A threshold that fits each file: a few dB above the level that the file's quiet parts sit at.

#include "analysis/level_trace.h"
#include "rules/job_settings.h"

#include <string>
#include <string_view>

namespace velmora
{

// How far above its floor a file's automatic threshold lies: the floor's own level moves by a few
// dB from one 20 ms window to the next, and speech's quietest sounds lie further above it.
inline constexpr double floorMargin = 8;

// The automatic threshold's range: no lower than the field takes, and no higher than a floor
// that still leaves quiet sound above it.
inline constexpr double lowestAutomatic = -90;
inline constexpr double highestAutomatic = -30;

// The level below which a tenth of the file lies, in dB (the level as silenceremove measures it,
// over whole windows inside the file): the floor of its pauses, or of its quietest sound for a
// file without pauses. Digital silence reads -200; a file without frames too.
double noiseFloorDecibels(const LevelTrace& trace);

// The threshold for a file with this floor, as the field writes it ("-47.5"): floor + margin,
// within the automatic range, to a tenth of a dB.
std::string automaticThresholdText(double floorDecibels);

// The threshold that a trim of a file of this floor uses: the settings' own, or the automatic
// choice's for it.
Threshold thresholdFor(double floorDecibels, const Threshold& chosen);

// The floor as the person reads it: "-52 dB", or "digital silence".
std::string floorText(double floorDecibels);

} // namespace velmora
