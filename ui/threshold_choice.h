#pragma once

// How the silence threshold is chosen, apart from the widgets: the "Default" and "Automatic" boxes
// beside the field, what the field shows and takes for each, and the setting that the trims read.

#include <string>
#include <string_view>

namespace velmora
{

// At most one of the two boxes is checked; a click on one unchecks the other.
enum class ThresholdWay {
    byDefault, // "Default": -40 dB, the field locked
    typed,     // neither box: the field's level
    automatic, // "Automatic": each file's own level, the field locked and showing it
};

ThresholdWay thresholdWay(bool defaultChecked, bool automaticChecked);

// The boxes and the field after a box was clicked into `checked`.
struct ThresholdControls {
    bool defaultChecked = false;
    bool automaticChecked = false;
    bool fieldEnabled = false;
    std::string fieldText;

    bool operator==(const ThresholdControls&) const = default;
};

// `shown` is the field's text at the click. Leaving the automatic choice keeps the level it
// showed, so that a person can start from it; a field that shows none (no file selected, or not
// read yet) gets the default. Entering it empties the field until the selected file's level is
// known.
ThresholdControls afterDefaultClick(bool checked, std::string_view shown);
ThresholdControls afterAutomaticClick(bool checked, std::string_view shown);

// The threshold setting that the trims read: "auto" for the automatic choice, else the field's
// text.
std::string thresholdSetting(ThresholdWay way, std::string_view fieldText);

} // namespace velmora
