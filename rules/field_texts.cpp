#include "rules/field_texts.h"

#include "rules/silence_threshold.h"
#include "rules/text.h"

#include <stdexcept>

namespace velmora
{

std::optional<std::int64_t> durationMicroseconds(std::string_view text, std::int64_t longest)
{
    std::size_t i = 0;
    std::int64_t seconds = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        seconds = seconds * 10 + (text[i] - '0');
        if (seconds > longest)
            return std::nullopt;
        ++i;
    }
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
    return Seconds{std::string(text), *value, *micro};
}

std::optional<Threshold> thresholdFrom(std::string_view text)
{
    if (text == automaticThreshold)
        return Threshold{true, std::string(text), 0};
    const auto db = thresholdDecibels(text);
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
    const bool both = texts.mode == Mode::padBoth;
    if (texts.mode != Mode::padEnd) {
        const std::string& text = both ? texts.padBothBegin : texts.padBegin;
        const auto begin = secondsFrom(text, longestPadding);
        if (!begin)
            return refuse("Silence added at the beginning", text);
        settings.padBegin = *begin;
    }
    if (texts.mode != Mode::padBegin) {
        const std::string& text = both ? texts.padBothEnd : texts.padEnd;
        const auto end = secondsFrom(text, longestPadding);
        if (!end)
            return refuse("Silence added at the end", text);
        settings.padEnd = *end;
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
