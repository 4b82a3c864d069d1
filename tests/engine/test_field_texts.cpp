// The settings' texts read into typed settings: what each mode reads, and what is refused there
// instead of reaching a command.

#include "rules/field_texts.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

TEST(FieldTexts, TheFieldsAtStartReadAsTheDefaults)
{
    // The untouched fields read as the defaults; the minimum sound keeps its text and its
    // microseconds, 0.01 seconds times 1,000,000 giving 10000.
    const JobSettings s = settingsOf(FieldTexts{});
    EXPECT_EQ(s.mode, Mode::trimAll);
    EXPECT_EQ(s.minimumSound.text, "0.01");
    EXPECT_EQ(s.minimumSound.microseconds, 10000);
    EXPECT_EQ(s.keptSilence.microseconds, 0);
    EXPECT_FALSE(s.threshold.automatic);
    EXPECT_EQ(s.threshold.text, "-40");
    EXPECT_EQ(s.threshold.decibels, -40);
    EXPECT_EQ(s.outputFormat, "") << "the format list counts only when converting";
}

TEST(FieldTexts, EachModeReadsItsOwnFieldsAndRefusesWhatTheEncoderWouldNot)
{
    // Each row starts from the default texts, sets one mode, changes some fields and names the
    // refusal expected. A field outside the mode's own set is not read, so even "x" there passes.
    // 2147 seconds, 2,147,000,000 microseconds, is read, while 9999 is refused.
    const struct Case {
        const char* name;
        Mode mode;
        void (*set)(FieldTexts&);
        const char* refusal; // "" when read
    } cases[] = {
        {"a minimum at the encoder's limit", Mode::trimAll,
         [](FieldTexts& t) { t.minimumSound = "2147"; }, ""},
        {"a minimum beyond it", Mode::trimBegin, [](FieldTexts& t) { t.minimumSound = "9999"; },
         "Minimum non-silence duration cannot be \"9999\""},
        {"kept silence pasted with a sign", Mode::trimEnd,
         [](FieldTexts& t) { t.keptSilence = "-1"; },
         "Maximum silence duration to be left cannot be \"-1\""},
        {"an exponent", Mode::trimBoth, [](FieldTexts& t) { t.minimumSound = "1e3"; },
         "Minimum non-silence duration cannot be \"1e3\""},
        {"the automatic threshold", Mode::trimBoth, [](FieldTexts& t) { t.threshold = "auto"; },
         ""},
        {"a threshold below the lowest", Mode::trimAll, [](FieldTexts& t) { t.threshold = "-100"; },
         "Silence threshold cannot be \"-100\""},
        {"a threshold beyond full scale", Mode::trimAll, [](FieldTexts& t) { t.threshold = "5"; },
         "Silence threshold cannot be \"5\""},
        {"padding ignores the trims' fields", Mode::padBegin,
         [](FieldTexts& t) { t.minimumSound = t.threshold = "x"; }, ""},
        {"a trim ignores the padding fields", Mode::trimAll,
         [](FieldTexts& t) { t.padBegin = t.padBothEnd = "x"; }, ""},
        {"pad-begin reads its field", Mode::padBegin, [](FieldTexts& t) { t.padBegin = "."; },
         "Silence added at the beginning cannot be \".\""},
        {"pad-end reads its field", Mode::padEnd, [](FieldTexts& t) { t.padEnd = ""; },
         "Silence added at the end cannot be \"\""},
        {"pad-both reads its own pair", Mode::padBoth,
         [](FieldTexts& t) {
             // In pad-both mode the one-end pad fields are ignored: only padBothEnd is refused,
             // since padBothBegin keeps its default.
             t.padBegin = t.padEnd = "x";
             t.padBothEnd = "2,5";
         },
         "Silence added at the end cannot be \"2,5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh FieldTexts for each row, so one row's changes never reach the next.
        FieldTexts texts;
        texts.mode = c.mode;
        c.set(texts);
        const SettingsReading read = readSettings(texts);
        EXPECT_EQ(read.refusal, c.refusal);
        // Settings come back exactly when the expected refusal is the empty C string, so no
        // reading has both.
        EXPECT_EQ(read.settings.has_value(), *c.refusal == '\0');
    }
}

TEST(FieldTexts, NumbersKeepTheirTextAndPadBothTakesItsPair)
{
    FieldTexts texts;
    texts.mode = Mode::padBoth;
    // Set but ignored: in pad-both mode the result's padBegin comes from padBothBegin. "00.5"
    // reads as 500000 microseconds and "2." as 2000000, each keeping its text as typed.
    texts.padBegin = "9";
    texts.padBothBegin = "00.5";
    texts.padBothEnd = "2.";
    const JobSettings s = settingsOf(texts);
    EXPECT_EQ(s.padBegin.text, "00.5");
    EXPECT_EQ(s.padBegin.microseconds, 500000);
    EXPECT_EQ(s.padEnd.text, "2.");
    EXPECT_EQ(s.padEnd.microseconds, 2000000);

    // The same texts in a trim mode: the threshold takes a fraction, and the format reaches
    // outputFormat only because convertFormat is now set.
    texts.mode = Mode::trimAll;
    texts.threshold = "-47.5";
    texts.convertFormat = true;
    texts.format = "*.FLAC";
    const JobSettings t = settingsOf(texts);
    EXPECT_EQ(t.threshold.decibels, -47.5);
    EXPECT_EQ(t.threshold.text, "-47.5");
    EXPECT_EQ(t.outputFormat, "*.FLAC");
    texts.threshold = "x";
    // For a threshold it cannot read, settingsOf throws std::invalid_argument instead of returning
    // settings.
    EXPECT_THROW(settingsOf(texts), std::invalid_argument);
}

} // namespace
} // namespace velmora
