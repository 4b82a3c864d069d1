#pragma once

// The settings as the window's controls and velmora-cli's options hold them, as text, and their
// reading into typed settings: the one place where a field's text is read as a number.

#include "rules/field_rules.h"
#include "rules/job_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora
{

struct FieldTexts {
    Mode mode = Mode::trimAll;
    std::string minimumSound{minimumDurationField.initial}; // ed_2option
    std::string keptSilence{keptSilenceField.initial};      // ed_5option
    std::string threshold{thresholdField.initial};          // ed_threshold, or "auto"
    std::string padBegin{paddingField.initial};             // ed_beginsec (pad-begin)
    std::string padEnd{paddingField.initial};               // ed_endsec (pad-end)
    std::string padBothBegin{paddingField.initial};         // ed_beginsec2 (pad-both)
    std::string padBothEnd{paddingField.initial};           // ed_endsec2 (pad-both)
    bool convertFormat = false;                             // cbk_audioformatconverting
    std::string format = "*.WAV";                           // cb_audioformat's item
    std::string outputFolder;
};

// The encoder takes durations of silenceremove's options up to INT32_MAX microseconds, and apad's
// far beyond any file.
inline constexpr std::int64_t longestDuration = 2147483647;
inline constexpr std::int64_t longestPadding = std::int64_t{1} << 50;

// A duration text as the encoder reads it ("0.01", "2.", "00.5"), in microseconds: digits,
// optionally "." and digits, of which only the first six count. Nothing for any other text or a
// value beyond `longest`.
std::optional<std::int64_t> durationMicroseconds(std::string_view text,
                                                 std::int64_t longest = longestDuration);

// A seconds text as typed values; nothing for a text that the encoder would not take.
std::optional<Seconds> secondsFrom(std::string_view text, std::int64_t longest = longestDuration);

// A threshold text: "auto", or dB (an optional minus, digits, an optional point with digits) from
// the lowest threshold up to full scale. Nothing for any other text.
std::optional<Threshold> thresholdFrom(std::string_view text);

// The typed settings, or why they cannot be used. Only the fields that the mode uses are read.
struct SettingsReading {
    std::optional<JobSettings> settings;
    // Names the field and its text: Minimum non-silence duration cannot be "9999"
    std::string refusal;
};
SettingsReading readSettings(const FieldTexts& texts);

// The settings of the texts, which the caller knows to be readable (the defaults, tests).
JobSettings settingsOf(const FieldTexts& texts);

} // namespace velmora
