/*
 * Turns the settings' field texts into JobSettings, reading only the fields that the chosen mode
 * uses. readSettings gives either the settings or a refusal naming the first bad field and quoting
 * its text; settingsOf throws that refusal instead. Times must pass both the strict microsecond
 * reading and readDecimal, and keep their text as typed.
 */
#include "rules/field_texts.h"

#include "rules/silence_threshold.h"
#include "rules/text.h"

#include <stdexcept>

namespace velmora
{

// Only digits, an optional point and more digits: "1.2345" gives 1 s and 234500 µs, so 1234500;
// digits past the sixth after the point add nothing once unit reaches 0.
std::optional<std::int64_t> durationMicroseconds(std::string_view text, std::int64_t longest)
{
    std::size_t i = 0;
    std::int64_t seconds = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        seconds = seconds * 10 + (text[i] - '0');
        // Checked on every digit, so a long run of digits is stopped before it can overflow.
        if (seconds > longest)
            return std::nullopt;
        ++i;
    }
    // A digit must come before any point: ".5" and "" are refused, while "1." reads as 1 s.
    if (i == 0)
        return std::nullopt;
    std::int64_t micro = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::int64_t unit = 100000;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            micro += unit * (text[i] - '0');
            unit /= 10;
            ++i;
        }
    }
    // Any character left over, such as a unit after the number, refuses the text.
    if (i != text.size() || seconds > (longest - micro) / 1000000)
        return std::nullopt;
    return seconds * 1000000 + micro;
}

std::optional<Seconds> secondsFrom(std::string_view text, std::int64_t longest)
{
    const auto micro = durationMicroseconds(text, longest);
    const auto value = readDecimal(text);
    if (!micro || !value)
        return std::nullopt;
    // The text is kept as typed, because the filters write it into the commands as it is.
    return Seconds{std::string(text), *value, *micro};
}

std::optional<Threshold> thresholdFrom(std::string_view text)
{
    // The automatic threshold is taken as it is, carrying 0 dB.
    if (text == automaticThreshold)
        return Threshold{true, std::string(text), 0};
    const auto db = thresholdDecibels(text);
    // Both bounds are inclusive.
    if (!db || *db < lowestThreshold || *db > highestThreshold)
        return std::nullopt;
    return Threshold{false, std::string(text), *db};
}

SettingsReading readSettings(const FieldTexts& texts)
{
    JobSettings settings;
    settings.mode = texts.mode;
    settings.outputFolder = texts.outputFolder;
    if (texts.convertFormat)
        settings.outputFormat = texts.format;
    const auto refuse = [](std::string_view field, std::string_view text) {
        return SettingsReading{std::nullopt,
                               std::string(field) + " cannot be \"" + std::string(text) + "\""};
    };
    // Trimming modes read only the three trim fields and return here; the padding values keep
    // their defaults.
    if (trims(texts.mode)) {
        const auto minimum = secondsFrom(texts.minimumSound);
        if (!minimum)
            return refuse("Minimum non-silence duration", texts.minimumSound);
        const auto kept = secondsFrom(texts.keptSilence);
        if (!kept)
            return refuse("Maximum silence duration to be left", texts.keptSilence);
        const auto threshold = thresholdFrom(texts.threshold);
        if (!threshold)
            return refuse("Silence threshold", texts.threshold);
        settings.minimumSound = *minimum;
        settings.keptSilence = *kept;
        settings.threshold = *threshold;
        return {settings, {}};
    }
    // The padding mode's own fields: "both" has a pair of its own.
    const bool both = texts.mode == Mode::padBoth;
    // Each entry binds to its text and to the settings field, so the loop writes padBegin and
    // padEnd through `value`. padBoth reads its own pair of texts, and the end's entry is skipped
    // for padBegin, the beginning's for padEnd.
    const struct {
        bool used;
        const std::string& text;
        std::string_view field;
        Seconds& value;
    } paddings[] = {
        {texts.mode != Mode::padEnd, both ? texts.padBothBegin : texts.padBegin,
         "Silence added at the beginning", settings.padBegin},
        {texts.mode != Mode::padBegin, both ? texts.padBothEnd : texts.padEnd,
         "Silence added at the end", settings.padEnd},
    };
    for (const auto& padding : paddings) {
        if (!padding.used)
            continue;
        // Padding is bounded by longestPadding, while trim times use secondsFrom's default bound.
        const auto value = secondsFrom(padding.text, longestPadding);
        if (!value)
            return refuse(padding.field, padding.text);
        padding.value = *value;
    }
    return {settings, {}};
}

JobSettings settingsOf(const FieldTexts& texts)
{
    SettingsReading reading = readSettings(texts);
    if (!reading.settings)
        throw std::invalid_argument(reading.refusal);
    return *reading.settings;
}

} // namespace velmora
