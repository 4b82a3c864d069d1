/*
 * Turns the two boxes' states into a threshold way, works out the boxes and the field after a
 * click on either box, and yields the setting string that the trims read.
 */
#include "ui/threshold_choice.h"

#include "analysis/noise_floor.h"
#include "rules/number_text.h"
#include "rules/silence_threshold.h"

namespace velmora
{

ThresholdWay thresholdWay(bool defaultChecked, bool automaticChecked)
{
    // Automatic is tested first, so it wins if both boxes are ever reported checked.
    if (automaticChecked)
        return ThresholdWay::automatic;
    return defaultChecked ? ThresholdWay::byDefault : ThresholdWay::typed;
}

namespace
{

ThresholdControls typedFrom(std::string_view shown)
{
    // Neither box is checked and the field is enabled; its text is passed through
    // leaveDecibelFieldText with the threshold limits and the default.
    return {false, false, true,
            leaveDecibelFieldText(shown, lowestThreshold, highestThreshold, defaultThreshold)};
}

} // namespace

ThresholdControls afterDefaultClick(bool checked, std::string_view shown)
{
    if (checked)
        return {true, false, false, std::string(defaultThreshold)};
    return typedFrom(shown);
}

ThresholdControls afterAutomaticClick(bool checked, std::string_view shown)
{
    // The field shows the selected file's level once the preview has read it; until then none.
    if (checked)
        return {false, true, false, std::string()};
    return typedFrom(shown);
}

std::string thresholdSetting(ThresholdWay way, std::string_view fieldText)
{
    if (way == ThresholdWay::automatic)
        return std::string(automaticThreshold);
    return std::string(fieldText);
}

} // namespace velmora
