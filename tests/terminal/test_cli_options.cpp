// velmora-cli's plain parts: its command line held to what the window's fields hold, the list it
// makes from files and folders as the window makes it, and the batch's account as JSON.
#include "batch/batch_account.h"
#include "cli/cli_options.h"
#include "cli/input_list.h"
#include "cli/terminal_text.h"
#include "inputs/file_list_logic.h"
#include "inputs/folder_tree.h"
#include "rules/job_count.h"
#include "rules/number_text.h"
#include "rules/product.h"
#include "rules/silence_threshold.h"
#include "tests/support/file_tree.h"
#include "tests/support/folder_access.h"
#include "ui/number_edit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

using namespace velmora;

using velmora::test::canList;
using velmora::test::Tree;
using velmora::test::WithoutReadingOverride;

namespace
{

namespace fs = std::filesystem;

// Every refused command line's error is expected to end with this line, right after a newline, so
// the tests below check it with ends_with("\n" + tryHelp).
const std::string tryHelp = "Try 'velmora-cli --help' for more information.\n";

// The arguments with the output folder and an input that every complete command line needs.
CliOptions parse(std::vector<std::string> args)
{
    args.insert(args.end(), {"--output", "/out", "in.wav"});
    return parseCliOptions(args);
}

// Packs every FieldTexts member into one tuple, so a single EXPECT_EQ compares them all and a
// failure prints the whole set. A member left out here would go unchecked in every test that
// compares fields.
auto fieldsOf(const FieldTexts& s)
{
    return std::make_tuple(s.mode, s.minimumSound, s.keptSilence, s.threshold, s.padBegin, s.padEnd,
                           s.padBothBegin, s.padBothEnd, s.convertFormat, s.format, s.outputFolder);
}

// The window's parameter fields, by the option that stands for them.
struct Field {
    // Matched exactly, by spelling, in field().
    const char* option;
    // Pointers to the FieldTexts strings this one option sets. The padding options hold two, the
    // plain pad pair and the pad-both pair, so an expected value is written through each pointer.
    std::vector<std::string FieldTexts::*> members;
    int limit;     // the field's length
    bool decibels; // the threshold: a leading "-", dB bounds
};
// The limits follow the case comments below: 5 characters for the trim seconds, 6 for the
// threshold and 7 for the padding. Only --threshold takes the signed, decibel path.
const Field fields[] = {
    {"--min-sound", {&FieldTexts::minimumSound}, 5, false},
    {"--keep-silence", {&FieldTexts::keptSilence}, 5, false},
    {"--threshold", {&FieldTexts::threshold}, 6, true},
    {"--begin", {&FieldTexts::padBegin, &FieldTexts::padBothBegin}, 7, false},
    {"--end", {&FieldTexts::padEnd, &FieldTexts::padBothEnd}, 7, false},
};

// A linear search over the five entries.
const Field& field(const std::string& option)
{
    for (const Field& f : fields)
        if (f.option == option)
            return f;
    // A case naming an option missing from the table throws here. gtest then reports the test as
    // failed, so the case is not quietly skipped.
    throw std::invalid_argument(option);
}

// What the window's field holds once `text` has been typed into it, a key at a time through its
// key filter and its length limit, and the field has been left: nothing when a key is refused,
// the limit cuts the text, or the leave-field check puts its fallback instead.
std::optional<std::string> windowHolds(const Field& f, const std::string& text)
{
    // The text accepted so far. Each key is checked against it and appended only when both the
    // filter and the length limit let it through.
    QString typed;
    for (const char c : text) {
        const QString key(QChar::fromLatin1(c));
        // Qt's key codes for letters are the upper-case ASCII codes, so 'e' is mapped to 'E'
        // before filtering. Every other character, such as '.' or '-', is already its own key
        // code.
        const int code = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; // Qt's key codes of ASCII
        // Keys are always typed at the end, so the position before the new key is the current
        // length. The signed filter gets it for both position arguments, because where a "-" lands
        // matters: "5-" and "--5" are refused in the cases below.
        const int at = static_cast<int>(typed.size());
        const bool passes = f.decibels
                                ? signedNumberKeyPasses(code, Qt::NoModifier, key, typed, at, at)
                                : numberKeyPasses(code, Qt::NoModifier, key);
        // The first refused key ends the typing. The field then never holds this text, so the CLI
        // must refuse the value as a whole.
        if (!passes)
            return std::nullopt;
        QString next = typed + key;
        int cursor = static_cast<int>(next.size());
        // Cuts the text back to the field's length, measured from the insertion point. With limit
        // 5 and "123456", "12345" grows to "123456", is cut back to "12345", equals typed, and the
        // value is refused.
        limitInsertion(next, cursor, f.limit, at);
        if (next == typed)
            return std::nullopt;
        typed = next;
    }
    // A marker that no number equals tells a kept value from the fallback.
    const std::string marker = "x";
    // Leaving the field can rewrite the text as well as refuse it. ".5" comes back as "0.5", and
    // ".1234" as "0.1234", one past the 5-character limit, because the check runs after typing.
    // The decibel check also holds the number within lowestThreshold..highestThreshold, so
    // "-90.01" is refused.
    const std::string left =
        f.decibels
            ? leaveDecibelFieldText(typed.toStdString(), lowestThreshold, highestThreshold, marker)
            : leaveFieldText(typed.toStdString(), marker);
    if (left == marker)
        return std::nullopt;
    return left;
}

} // namespace

TEST(CliOptions, TheDefaultsAreTheWindowsAtStart)
{
    const CliOptions o = parseCliOptions({"--output", "/out", "a.wav"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.answer, "");
    FieldTexts window;
    window.outputFolder = "/out";
    EXPECT_EQ(fieldsOf(o.settings), fieldsOf(window));
    EXPECT_EQ(o.settings.mode, Mode::trimAll);
    EXPECT_EQ(o.settings.threshold, defaultThreshold);
    EXPECT_FALSE(o.settings.convertFormat);
    EXPECT_EQ(o.jobs, 0);
    EXPECT_FALSE(o.recursive);
    EXPECT_FALSE(o.skipFailures);
    EXPECT_FALSE(o.dryRun);
    EXPECT_EQ(o.report, "");
    EXPECT_EQ(o.inputs, std::vector<std::string>{"a.wav"});
}

// Each mode name is tried both as a separate argument and in the "--mode=" form.
TEST(CliOptions, ModeNames)
{
    const std::pair<const char*, Mode> names[] = {
        {"trim-begin", Mode::trimBegin}, {"trim-end", Mode::trimEnd},
        {"trim-both", Mode::trimBoth},   {"trim-all", Mode::trimAll},
        {"pad-begin", Mode::padBegin},   {"pad-end", Mode::padEnd},
        {"pad-both", Mode::padBoth},
    };
    for (const auto& [name, mode] : names) {
        for (const auto& args : {std::vector<std::string>{"--mode", name},
                                 std::vector<std::string>{std::string("--mode=") + name}}) {
            const CliOptions o = parse(args);
            EXPECT_EQ(o.error, "") << name;
            EXPECT_EQ(o.settings.mode, mode) << name;
        }
    }
    // The matching is exact and case-sensitive, with no trimming and no other separator. Every
    // refused value must be quoted back, and all seven names listed in this order.
    for (const char* refused : {"", "all", "trim", "Trim-All", "TRIM-ALL", "trim_all", "pad-all",
                                "trim-all ", "begin2"}) {
        const CliOptions o = parse({"--mode", refused});
        EXPECT_NE(o.error.find("\"" + std::string(refused) + "\" is not a value for --mode"),
                  std::string::npos)
            << o.error;
        EXPECT_NE(o.error.find("trim-begin, trim-end, trim-both, trim-all, pad-begin, pad-end, "
                               "pad-both"),
                  std::string::npos)
            << o.error;
    }
}

// Every value the option takes is what the window's field would hold after the same keys and
// leaving the field; every value it refuses, the field could not hold.
TEST(CliOptions, FieldValuesAreHeldToWhatTheWindowsFieldsHold)
{
    // A CLI option with one value, and what the window's field keeps after typing that value and
    // leaving it.
    struct Case {
        const char* option;
        const char* value;
        // Empty means refused.
        std::optional<std::string> stored; // nothing: refused
    };
    const Case cases[] = {
        // Seconds of the trim modes: 5 characters.
        {"--min-sound", "0.05", "0.05"},
        {"--min-sound", "1", "1"},
        {"--min-sound", "12345", "12345"},
        {"--min-sound", ".5", "0.5"},
        {"--min-sound", ".1234", "0.1234"}, // 5 typed; the check's "0" makes 6
        {"--min-sound", "5.", "5."},
        {"--min-sound", ".", "0."},
        {"--min-sound", "00.10", "00.10"},
        {"--min-sound", "0.1", "0.1"}, // the window's fallback, typed, is a value
        {"--min-sound", "123456", std::nullopt},
        {"--min-sound", "0.0001", std::nullopt},
        {"--min-sound", "", std::nullopt},
        {"--min-sound", "1.2.3", std::nullopt},
        {"--min-sound", "..", std::nullopt},
        {"--min-sound", "-1", std::nullopt},
        {"--min-sound", "+1", std::nullopt},
        {"--min-sound", "1e3", std::nullopt},
        {"--min-sound", "1,5", std::nullopt},
        {"--min-sound", " 1", std::nullopt},
        {"--min-sound", "0.5s", std::nullopt},
        {"--min-sound", "abc", std::nullopt},
        {"--keep-silence", "0.00", "0.00"},
        {"--keep-silence", "2.5", "2.5"},
        {"--keep-silence", ".25", "0.25"},
        {"--keep-silence", "0.125", "0.125"},
        {"--keep-silence", "0.1250", std::nullopt},
        {"--keep-silence", "1 ", std::nullopt},
        {"--keep-silence", "1.5.", std::nullopt},
        // Padding: 7 characters, both pairs.
        {"--begin", "1.5", "1.5"},
        {"--begin", "1234567", "1234567"},
        {"--begin", "0.00001", "0.00001"},
        {"--begin", ".123456", "0.123456"},
        {"--begin", "0", "0"},
        {"--begin", "12345678", std::nullopt},
        {"--begin", "1.2.", std::nullopt},
        {"--begin", "-1", std::nullopt},
        {"--begin", "1s", std::nullopt},
        {"--end", "2.000", "2.000"},
        {"--end", ".5", "0.5"},
        {"--end", "100.250", "100.250"},
        {"--end", "100.2500", std::nullopt},
        {"--end", "", std::nullopt},
        {"--end", "1e-3", std::nullopt},
        // The threshold: 6 characters, a leading "-", -90 to 0 dB.
        {"--threshold", "-40", "-40"},
        {"--threshold", "-35", "-35"},
        {"--threshold", "-35.5", "-35.5"},
        {"--threshold", "-.5", "-0.5"},
        {"--threshold", "-90", "-90"},
        {"--threshold", "-90.00", "-90.00"},
        {"--threshold", "-89.99", "-89.99"},
        {"--threshold", "0", "0"},
        {"--threshold", "-0", "-0"},
        {"--threshold", "0.0", "0.0"},
        {"--threshold", "-90.01", std::nullopt}, // below the lowest
        {"--threshold", "-100", std::nullopt},
        {"--threshold", "5", std::nullopt}, // above full scale
        {"--threshold", ".5", std::nullopt},
        {"--threshold", "-89.999", std::nullopt}, // 7 characters
        {"--threshold", "-", std::nullopt},
        {"--threshold", "--5", std::nullopt},
        {"--threshold", "5-", std::nullopt},
        {"--threshold", "-4-0", std::nullopt},
        {"--threshold", "-40dB", std::nullopt},
        {"--threshold", " -40", std::nullopt},
        {"--threshold", "+0", std::nullopt},
        {"--threshold", "-40.", "-40."},
        {"--threshold", "-1e1", std::nullopt},
        {"--threshold", "", std::nullopt},
    };
    // Each case is checked twice: once against the model of the window's field, then against the
    // CLI in both argument forms. A change to either side that breaks their agreement fails here.
    for (const Case& c : cases) {
        const Field& f = field(c.option);
        const std::string where = std::string(c.option) + " \"" + c.value + "\"";
        EXPECT_EQ(windowHolds(f, c.value), c.stored) << "the window's field, " << where;
        for (const auto& args : {std::vector<std::string>{c.option, c.value},
                                 std::vector<std::string>{std::string(c.option) + "=" + c.value}}) {
            const CliOptions o = parse(args);
            if (c.stored) {
                EXPECT_EQ(o.error, "") << where;
                FieldTexts expected;
                expected.outputFolder = "/out";
                // Only the option's own members change. --begin "1.5" sets padBegin and
                // padBothBegin, and every other field keeps its default.
                for (const auto member : f.members)
                    expected.*member = *c.stored;
                EXPECT_EQ(fieldsOf(o.settings), fieldsOf(expected)) << where;
            } else {
                // A refusal names the value in quotes and the option twice, as "<value>" is not a
                // value for <option>; <option> takes ..., followed by a description that gives the
                // field's length limit.
                EXPECT_NE(o.error.find("\"" + std::string(c.value) + "\" is not a value for " +
                                       c.option + "; " + c.option + " takes "),
                          std::string::npos)
                    << where << ": " << o.error;
                EXPECT_NE(o.error.find("at most " + std::to_string(f.limit) + " characters"),
                          std::string::npos)
                    << o.error;
                EXPECT_TRUE(o.error.ends_with("\n" + tryHelp)) << o.error;
            }
        }
    }
}

// Options are read left to right, and each later occurrence overwrites the earlier one. Both
// argument forms count as the same option.
TEST(CliOptions, APaddingSetsBothPairsAndTheLastOfARepeatedOptionCounts)
{
    const CliOptions o = parse({"--begin", "2", "--end=3", "--begin", "4.5", "--min-sound", "0.2",
                                "--min-sound=0.3", "--mode", "pad-end", "--mode=pad-both"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.settings.padBegin, "4.5");
    EXPECT_EQ(o.settings.padBothBegin, "4.5");
    EXPECT_EQ(o.settings.padEnd, "3");
    EXPECT_EQ(o.settings.padBothEnd, "3");
    EXPECT_EQ(o.settings.minimumSound, "0.3");
    EXPECT_EQ(o.settings.mode, Mode::padBoth);
    EXPECT_EQ(parse({"--output", "/first"}).settings.outputFolder, "/out"); // parse() adds it last
    EXPECT_EQ(parse({"--jobs", "2", "--jobs=5"}).jobs, 5);
    EXPECT_FALSE(parse({"--on-failure", "skip", "--on-failure=stop"}).skipFailures);
    EXPECT_EQ(parse({"--report", "a.csv", "--report", "b.json"}).report, "b.json");
    // The format is stored as the window's list item, here "*.OGG", not as it was typed.
    EXPECT_EQ(parse({"--format", "mp3", "--format", "ogg"}).settings.format, "*.OGG");
}

// The CLI accepts the window's extension list in lower case, upper case or capitalised, with or
// without one leading dot. Each form is stored as the list item itself.
TEST(CliOptions, FormatsAreTheWindowsFifteenInAnyCase)
{
    const std::vector<std::string> items = splitExtList(product::AudioExtList);
    ASSERT_EQ(items.size(), 15u);
    for (const std::string& item : items) {
        const std::string upper = item.substr(2);
        std::string lower = upper;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string mixed = lower;
        mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
        for (const std::string& name : {lower, upper, mixed, "." + lower, "." + upper}) {
            for (const auto& args : {std::vector<std::string>{"--format", name},
                                     std::vector<std::string>{"--format=" + name}}) {
                const CliOptions o = parse(args);
                EXPECT_EQ(o.error, "") << name;
                EXPECT_TRUE(o.settings.convertFormat) << name;
                EXPECT_EQ(o.settings.format, item) << name;
            }
        }
    }
    // "*.mp3" and "..mp3" are refused, so the item's own spelling is not accepted as input, and
    // neither is more than one dot.
    for (const char* refused :
         {"", ".", "*.mp3", "..mp3", "mp4", "wav ", " wav", "wave", "keep", "mp", "a", "ogg;"}) {
        const CliOptions o = parse({"--format", refused});
        EXPECT_NE(o.error.find("\"" + std::string(refused) + "\" is not a value for --format"),
                  std::string::npos)
            << o.error;
        EXPECT_NE(o.error.find("wav, mp3, wma, aac, ac3, flac, m4a, mka, mp2, ogg, ra, aif, aiff, "
                               "aifc or au"),
                  std::string::npos)
            << o.error;
    }
}

// The CLI and the window share jobCountFromText, so --jobs is checked against it and against the
// option with the same texts.
TEST(CliOptions, JobsReadsAsTheWindowReadsIt)
{
    // Leading zeros are read past ("007" is 7). Numbers past INT_MAX are clamped to it, so twenty
    // nines gives 2147483647 and not a refusal.
    const std::pair<const char*, int> accepted[] = {
        {"1", 1}, {"4", 4}, {"007", 7}, {"2147483647", INT_MAX}, {"99999999999999999999", INT_MAX},
    };
    for (const auto& [text, jobs] : accepted) {
        EXPECT_EQ(jobCountFromText(text), jobs) << text;
        for (const auto& args : {std::vector<std::string>{"--jobs", text},
                                 std::vector<std::string>{std::string("--jobs=") + text}}) {
            const CliOptions o = parse(args);
            EXPECT_EQ(o.error, "") << text;
            EXPECT_EQ(o.jobs, jobs) << text;
        }
    }
    // "000" is refused like "0" because its value is zero. Signs, spaces, fractions and hex are
    // all refused.
    for (const char* refused : {"0", "000", "-1", "two", "2x", "", "+2", " 2", "1.5", "0x10"}) {
        EXPECT_EQ(jobCountFromText(refused), std::nullopt) << refused;
        const CliOptions o = parse({"--jobs", refused});
        EXPECT_NE(o.error.find("\"" + std::string(refused) + "\" is not a value for --jobs"),
                  std::string::npos)
            << o.error;
        EXPECT_NE(o.error.find("a whole number of 1 or more"), std::string::npos) << o.error;
    }
}

// The three switches take no value and only set a flag. --on-failure takes "stop" or "skip",
// case-sensitively.
TEST(CliOptions, SwitchesOnFailureAndReport)
{
    const CliOptions o = parse({"--recursive", "--dry-run", "--on-failure", "skip"});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.recursive);
    EXPECT_TRUE(o.dryRun);
    EXPECT_TRUE(o.skipFailures);
    EXPECT_FALSE(parse({"--on-failure=stop"}).skipFailures);
    EXPECT_TRUE(parse({"--on-failure=skip"}).skipFailures);

    // A report is accepted when its file name ends in .csv or .json, in any case. A dot in a
    // folder name does not count, and a file named just ".csv" is accepted.
    for (const char* report :
         {"a.csv", "A.CSV", "account.json", "r.Json", "dir.x/r.json", "/tmp/a b.csv", ".csv"}) {
        for (const auto& args : {std::vector<std::string>{"--report", report},
                                 std::vector<std::string>{std::string("--report=") + report}}) {
            const CliOptions o2 = parse(args);
            EXPECT_EQ(o2.error, "") << report;
            EXPECT_EQ(o2.report, report);
        }
    }
    // "dir.csv/r" and "r.csv/x" are refused, so the extension is taken from the last component
    // only. "r.csv.gz" is refused because only the final extension counts.
    const std::pair<const char*, const char*> refused[] = {
        {"--report", "r.txt"},   {"--report", "r"},         {"--report", "csv"},
        {"--report", "r.csv/x"}, {"--report", "dir.csv/r"}, {"--report", "r.csv.gz"},
        {"--report", ""},        {"--on-failure", "Skip"},  {"--on-failure", "go"},
        {"--on-failure", ""},
    };
    for (const auto& [option, value] : refused) {
        const CliOptions o2 = parse({option, value});
        EXPECT_NE(o2.error.find("\"" + std::string(value) + "\" is not a value for " + option),
                  std::string::npos)
            << o2.error;
    }
    EXPECT_NE(parse({"--report", "r.txt"}).error.find(".csv or .json"), std::string::npos);
    EXPECT_NE(parse({"--on-failure", "go"}).error.find("stop or skip"), std::string::npos);
}

// Every refusal starts with the program's name, ends with the help hint and leaves answer empty.
// The caller can therefore print error alone when it is not empty.
TEST(CliOptions, RefusedCommandLinesNameWhatIsWrong)
{
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--output", "/o", "a.wav", "--fast"}, "unknown option \"--fast\""},
        {{"--output", "/o", "-x", "a.wav"}, "unknown option \"-x\""},
        {{"--output", "/o", "--Mode", "all", "a.wav"}, "unknown option \"--Mode\""},
        {{"--output", "/o", "--begins=1", "a.wav"}, "unknown option \"--begins\""},
        {{"--output", "/o", "-mode", "trim-all", "a.wav"}, "unknown option \"-mode\""},
        {{"--output", "/o", "--recursive=yes", "a.wav"}, "--recursive takes no value"},
        {{"--output", "/o", "--dry-run=", "a.wav"}, "--dry-run takes no value"},
        {{"--output", "/o", "a.wav", "--begin"}, "--begin is missing its value; --begin takes"},
        {{"a.wav", "--output"}, "--output is missing its value"},
        // The value after an option is taken whatever it looks like.
        {{"--output", "/o", "--begin", "--end", "2", "a.wav"},
         "\"--end\" is not a value for --begin"},
        {{"--output=", "a.wav"}, "\"\" is not a value for --output"},
        {{"a.wav"}, "--output is missing"},
        {{"--mode", "trim-end", "a.wav"}, "--output is missing"},
        {{"--output", "/o"}, "no FILE or FOLDER"},
        {{"--output", "/o", "--"}, "no FILE or FOLDER"},
        {{}, "--output is missing"},
    };
    for (const auto& c : cases) {
        const CliOptions o = parseCliOptions(c.args);
        EXPECT_TRUE(o.error.starts_with("velmora-cli: ")) << o.error;
        EXPECT_NE(o.error.find(c.says), std::string::npos)
            << testing::PrintToString(c.args) << ": " << o.error;
        EXPECT_TRUE(o.error.ends_with("\n" + tryHelp)) << o.error;
        EXPECT_EQ(o.answer, "");
    }
}

// --help, -h and --version set answer and stop the reading. Anything after them, even an unknown
// option, is never looked at, and a missing --output is no error.
TEST(CliOptions, HelpAndVersionNeedNothingElse)
{
    const std::string version = std::string("velmora-cli ") + VELMORA_VERSION + "\n";
    EXPECT_EQ(cliVersionText(), version);
    const struct {
        std::vector<std::string> args;
        std::string answer;
    } cases[] = {
        {{"--help"}, cliUsageText()},
        {{"-h"}, cliUsageText()},
        {{"--version"}, version},
        {{"--mode", "pad-end", "--version", "--fast"}, version}, // ends the reading there
        {{"a.wav", "--help"}, cliUsageText()},
    };
    for (const auto& c : cases) {
        const CliOptions o = parseCliOptions(c.args);
        EXPECT_EQ(o.error, "") << testing::PrintToString(c.args);
        EXPECT_EQ(o.answer, c.answer) << testing::PrintToString(c.args);
    }
    // Read in order: what comes first ends the reading.
    EXPECT_NE(parseCliOptions({"--fast", "--help"}).error, "");
    // After "--", "--help" is only an input name, so no answer is given.
    EXPECT_EQ(parseCliOptions({"--", "--help"}).answer, "");
    EXPECT_NE(parseCliOptions({"--help=all"}).error.find("--help takes no value"),
              std::string::npos);
}

// The usage must name every option, every mode, the four visible defaults and every format. It
// must also fit an 80-column terminal.
TEST(CliOptions, TheUsageNamesEveryOptionModeAndFormatWithinEightyColumns)
{
    const std::string usage = cliUsageText();
    EXPECT_TRUE(usage.starts_with("Usage: velmora-cli [options] --output DIR FILE|FOLDER...\n"));
    EXPECT_TRUE(usage.ends_with("\n"));
    for (const char* name :
         {"--mode",         "--min-sound", "--keep-silence", "--threshold",    "--begin",
          "--end",          "--output",    "--format",       "--recursive",    "--jobs",
          "--on-failure",   "--dry-run",   "--report",       "--help",         "--version",
          "trim-begin",     "trim-end",    "trim-both",      "trim-all",       "pad-begin",
          "pad-end",        "pad-both",    "(default 0.01)", "(default 0.00)", "(default -40)",
          "(default 1.000)"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    // Formats are looked for in lower case after a space, so a longer name such as "aiff" cannot
    // hide a missing "aif" only by chance. Each name still needs its own space before it.
    for (const std::string& item : splitExtList(product::AudioExtList)) {
        std::string name = item.substr(2);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(usage.find(" " + name), std::string::npos) << name;
    }
    std::size_t start = 0;
    // The distance between a line's start and its newline is the line's length in bytes, not
    // counting the newline. Because the usage ends with "\n", no final line escapes the check.
    for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
}

TEST(CliOptions, InputsKeepTheirOrderAndTwoDashesEndTheOptions)
{
    // Inputs may come before, between and after options. "-" is an input, and only the first "--"
    // ends the options: the later "--" and "--help" are inputs. --recursive, set before it, still
    // holds.
    const CliOptions o = parseCliOptions({"one.wav", "--output", "/o", "-", "dir", "--recursive",
                                          "--", "--mode", "-x.wav", "--", "--help"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.answer, "");
    EXPECT_TRUE(o.recursive);
    EXPECT_EQ(o.settings.mode, Mode::trimAll);
    const std::vector<std::string> inputs{"one.wav", "-",  "dir",   "--mode",
                                          "-x.wav",  "--", "--help"};
    EXPECT_EQ(o.inputs, inputs);
    // A value that begins with "-" after its option is the option's.
    const CliOptions threshold = parse({"--threshold", "-35"});
    EXPECT_EQ(threshold.error, "");
    EXPECT_EQ(threshold.settings.threshold, "-35");
    EXPECT_EQ(parseCliOptions({"--output", "-o", "a.wav"}).settings.outputFolder, "-o");
}

namespace
{

// Both overloads flatten a list to (path, subfolder) pairs. This lets the CLI's list be compared
// directly with the window's scan, which uses a different element type.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<InputItem>& items)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const InputItem& item : items)
        result.emplace_back(item.path, item.subfolder);
    return result;
}

std::vector<std::pair<std::string, std::string>> pairs(const std::vector<TreeFile>& files)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const TreeFile& file : files)
        result.emplace_back(file.path, file.subfolder);
    return result;
}

// Runs with another working folder, and goes back to the one before.
class InFolder
{
public:
    // The folder to return to is saved before the change. The destructor puts it back even when an
    // ASSERT ends the test early. The working folder belongs to the whole process, so nothing else
    // should rely on it while an InFolder lives.
    explicit InFolder(const std::string& folder) : before_(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path before_;
};

} // namespace

// absolutePath is purely textual. It joins the path to the base and removes "." and doubled
// slashes, but keeps "..". It also keeps a trailing slash, returns "" for "", and treats "-" and
// "pipe:" as plain names.
TEST(InputList, PathsAreMadeAbsoluteWithoutReadingAnything)
{
    const struct {
        const char* path;
        const char* absolute;
    } cases[] = {
        {"a.wav", "/w/d/a.wav"},
        {"./a.wav", "/w/d/a.wav"},
        {"sub/./b.wav", "/w/d/sub/b.wav"},
        {"sub//b.wav", "/w/d/sub/b.wav"},
        {"../c.wav", "/w/d/../c.wav"}, // a link "d" decides where ".." leads
        {"music/", "/w/d/music/"},
        {".", "/w/d"},
        {"./", "/w/d/"},
        {"/abs/x.wav", "/abs/x.wav"},
        {"/abs//./x.wav", "/abs/x.wav"},
        {"-", "/w/d/-"},
        {"pipe:1.wav", "/w/d/pipe:1.wav"}, // never read as one of the encoder's protocols
        {" a.wav", "/w/d/ a.wav"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(absolutePath(c.path, "/w/d"), c.absolute) << c.path;
    // A root or slash-ended base does not give a doubled slash.
    EXPECT_EQ(absolutePath("x", "/"), "/x");
    EXPECT_EQ(absolutePath("x", "/w/d/"), "/w/d/x");
}

// A folder argument without --recursive must give exactly the paths that folderScanPaths finds for
// the window's folder button, in the same order, each with no subfolder. The odd names check that
// the CLI applies the same choice and order, whatever that is.
TEST(InputList, AFolderGivesTheFilesOfTheWindowsFolderButton)
{
    Tree t;
    for (const char* name : {"b.MP3", "e", "a.mp3", "d.mp4", ".f.wav", "c.mp", "B.wav", "notes.txt",
                             "sub/g.wav", "m.wav/h.wav"})
        t.file(name);
    const std::vector<std::string> window = folderScanPaths(t.root);
    // Guards against an empty scan, which would make the comparison below pass with nothing
    // compared.
    ASSERT_FALSE(window.empty());
    // t.root ends in "/", so the folder is given both with and without its trailing slash.
    for (const std::string& given : {t.root, t.root.substr(0, t.root.size() - 1)}) {
        const InputList list = expandInputs({given}, false);
        EXPECT_EQ(list.error, "");
        EXPECT_EQ(list.warning, "");
        std::vector<std::pair<std::string, std::string>> expected;
        for (const std::string& path : window)
            expected.emplace_back(path, "");
        EXPECT_EQ(pairs(list.items), expected) << given;
    }
}

TEST(InputList, RecursiveFoldersGiveTheWindowsTreeWithSubfolders)
{
    Tree t;
    for (const char* name : {"b.mp3", "A.wav", "z/c.wav", "z/a.WAV", "Y/d.ogg", "Y/deep/e.mp3",
                             "Y/deep/f.txt", "empty/readme"})
        t.file(name);
    // A link from z back to Y. The window's scan finds 6 files, the six audio files without the
    // link. Following it would add Y's two again, so the CLI must not list through it either.
    fs::create_directory_symlink(t.root + "Y", t.root + "z/loop");
    const std::atomic<bool> cancel{false};
    const TreeScan window = scanFolderTree(t.root, cancel);
    ASSERT_EQ(window.files.size(), 6u);
    // The recursive list must match the window's tree, pair by pair, including each file's
    // subfolder relative to the root.
    const InputList list = expandInputs({t.root}, true);
    EXPECT_EQ(list.error, "");
    EXPECT_EQ(list.warning, "");
    EXPECT_FALSE(list.cancelled);
    EXPECT_EQ(pairs(list.items), pairs(window.files));

    // Each folder argument is a root of its own; a file argument keeps no sub-folder.
    const InputList two = expandInputs({t.root + "Y", t.root + "z/c.wav"}, true);
    EXPECT_EQ(two.error, "");
    const std::vector<std::pair<std::string, std::string>> expected{
        {t.root + "Y/d.ogg", ""}, {t.root + "Y/deep/e.mp3", "deep"}, {t.root + "z/c.wav", ""}};
    EXPECT_EQ(pairs(two.items), expected);

    // A cancel flag that is already set comes back as a cancelled list.
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(expandInputs({t.root}, true, &cancelled).cancelled);
}

TEST(InputList, ArgumentsKeepTheirOrderAndAFileGivenTwiceIsListedTwice)
{
    Tree t;
    const std::string a = t.file("a.wav");
    const std::string b = t.file("f/b.mp3");
    const std::string c = t.file("f/c.FLAC");
    // Nothing is removed as a duplicate. a gives a; f gives b and c; a gives a again; b gives b;
    // "f/" gives b and c. That makes seven pairs in argument order.
    const InputList list = expandInputs({a, t.root + "f", a, b, t.root + "f/"}, false);
    EXPECT_EQ(list.error, "");
    const std::vector<std::pair<std::string, std::string>> expected{
        {a, ""}, {b, ""}, {c, ""}, {a, ""}, {b, ""}, {b, ""}, {c, ""}};
    EXPECT_EQ(pairs(list.items), expected);
}

TEST(InputList, RelativeArgumentsAreTakenFromTheWorkingFolder)
{
    Tree t;
    t.file("d/a.wav");
    t.file("d/sub/b.wav");
    const InFolder in(t.root + "d");
    const InputList list = expandInputs({"a.wav", "./sub", "sub/../a.wav"}, false);
    EXPECT_EQ(list.error, "");
    const std::vector<std::pair<std::string, std::string>> expected{
        {t.root + "d/a.wav", ""}, {t.root + "d/sub/b.wav", ""}, {t.root + "d/sub/../a.wav", ""}};
    EXPECT_EQ(pairs(list.items), expected);
}

TEST(InputList, WhatTheWindowWouldNotTakeIsAnErrorNamingIt)
{
    Tree t;
    const std::string good = t.file("good.wav");
    const std::string text = t.file("notes.txt");
    const std::string bare = t.file("README");
    // A FIFO with an audio name. Opening it for reading in blocking mode would wait for a writer,
    // so this case checks that the list fails it at once.
    ASSERT_EQ(::mkfifo((t.root + "pipe.wav").c_str(), 0644), 0);
    const struct {
        std::string argument;
        std::string says;
    } cases[] = {
        {text,
         "velmora-cli: \"" + text +
             "\" is not an audio file that Velmora takes: its name "
             "must end in .wav, .mp3, .wma, .aac, .ac3, .flac, .m4a, .mka, .mp2, .ogg, .ra, .aif, "
             ".aiff, .aifc or .au\n"},
        {bare, "\"" + bare + "\" is not an audio file"},
        {t.root + "missing.wav", "velmora-cli: Cannot open file \"" + t.root +
                                     "missing.wav\". No such file or directory\n"},
        {t.root + "missing/", "No such file or directory"},
        {good + "/", "Cannot open file \"" + good + "/\". Not a directory"},
        // Opened as the window's list opens it: a FIFO fails without blocking.
        {t.root + "pipe.wav", "Cannot open file \"" + t.root + "pipe.wav\". Not a regular file"},
        {"", "Cannot open file \"\". No such file or directory"},
    };
    // Each bad argument sits between two good files. Exactly one newline shows that only the bad
    // one is reported and that a good file gives no message.
    for (const auto& c : cases) {
        const InputList list = expandInputs({good, c.argument, good}, false);
        EXPECT_NE(list.error.find(c.says), std::string::npos) << c.argument << ": " << list.error;
        EXPECT_EQ(std::count(list.error.begin(), list.error.end(), '\n'), 1) << list.error;
    }

    // Every argument's problem at once, one a line.
    const InputList all = expandInputs({text, t.root + "missing.wav", good}, false);
    EXPECT_NE(all.error.find("notes.txt"), std::string::npos);
    EXPECT_NE(all.error.find("missing.wav"), std::string::npos);
    EXPECT_EQ(std::count(all.error.begin(), all.error.end(), '\n'), 2) << all.error;

    // A folder's own files that cannot be opened, also when many.
    Tree many;
    // 25 FIFOs numbered from 100, so all names have three digits. The test expects p100 through
    // p119 named, 20 of the 25, and the remaining 5 counted in one last line.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(::mkfifo((many.root + "p" + std::to_string(100 + i) + ".wav").c_str(), 0644), 0);
    const InputList pipes = expandInputs({many.root}, false);
    EXPECT_NE(pipes.error.find("p100.wav\". Not a regular file\n"), std::string::npos);
    EXPECT_NE(pipes.error.find("p119.wav"), std::string::npos);
    EXPECT_EQ(pipes.error.find("p120.wav"), std::string::npos) << "at most 20 named";
    EXPECT_TRUE(pipes.error.ends_with("velmora-cli: ... and 5 more\n")) << pipes.error;
}

TEST(InputList, UnreadableFoldersAreAnErrorAtTheTopAndAWarningBelow)
{
    Tree t;
    t.file("a/one.wav");
    t.file("a/unopened.wav");
    t.file("locked/hidden.wav");
    t.file("z/two.wav");
    const std::string locked = t.root + "locked/";
    // Removing all permissions makes the folder unreadable and the file unopenable, except where
    // the process can read past permissions.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(::chmod((t.root + "a/unopened.wav").c_str(), 0), 0);
    InputList below, top, flat;
    {
        const WithoutReadingOverride lowered;
        // When the folder can still be listed, the permissions are restored before skipping, so
        // the Tree can still remove it.
        if (canList(locked)) {
            ::chmod(locked.c_str(), 0700);
            GTEST_SKIP() << "a folder without permissions can still be read here";
        }
        // All three lists are made while lowered lives. Permissions are restored only after it
        // ends and before any assertion, so a failing EXPECT cannot leave an undeletable folder.
        below = expandInputs({t.root}, true);
        top = expandInputs({t.root + "locked"}, true);
        flat = expandInputs({t.root + "locked"}, false);
    }
    ::chmod(locked.c_str(), 0700);

    // As the window: the folders named in one message, the files found kept, a file that cannot
    // be opened listed to fail in the batch, and the folder counted as a failure.
    EXPECT_EQ(below.error, "");
    // The unreadable subfolder and the unopenable file go into one warning, one line each. The
    // file is still listed, to fail in the batch, and skipped counts only the folder.
    EXPECT_EQ(below.warning, unreadableFoldersText({locked}) + "\n" +
                                 cannotOpenText(t.root + "a/unopened.wav", "Permission denied") +
                                 "\n");
    EXPECT_EQ(below.skipped, 1);
    const std::vector<std::pair<std::string, std::string>> expected{
        {t.root + "a/one.wav", "a"}, {t.root + "a/unopened.wav", "a"}, {t.root + "z/two.wav", "z"}};
    EXPECT_EQ(pairs(below.items), expected);

    // When the folder given on the command line is unreadable, the list fails with an error and no
    // items, with or without --recursive.
    for (const InputList& list : {top, flat}) {
        EXPECT_EQ(list.error,
                  "velmora-cli: Cannot read folder \"" + locked + "\". Permission denied\n");
        EXPECT_TRUE(list.items.empty());
    }
}

// A tree deeper than the system's limit on a path: the folder past it is named, not skipped.
TEST(InputList, AFolderPastThePathLimitIsNamedAsUnreadable)
{
    Tree t;
    t.file("top.wav");
    const std::string piece(200, 'd');
    // The tree is built with mkdirat and openat relative to a descriptor, so no call ever needs
    // the full path, which grows past what the system accepts in one path.
    int fd = ::open(t.root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string deep = t.root;
    // Each level's descriptor is swapped for the next one's, so only one stays open at a time.
    for (int level = 0; level < 25; ++level) { // 5,000 characters, past PATH_MAX's 4,096
        ASSERT_EQ(::mkdirat(fd, piece.c_str(), 0755), 0);
        const int inner = ::openat(fd, piece.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(inner, 0);
        fd = inner;
        deep += piece + "/";
    }
    ::close(::openat(fd, "deep.wav", O_WRONLY | O_CREAT, 0644));
    ::close(fd);

    // Only top.wav is expected. The folder past the limit must count as one skipped folder and be
    // named in the warning, not dropped silently.
    const InputList list = expandInputs({t.root}, true);
    EXPECT_EQ(list.skipped, 1);
    EXPECT_NE(list.warning.find("This folder could not be read:"), std::string::npos);
    EXPECT_EQ(list.items.size(), 1U);
    // rm walks by descriptors, past the limit that the tree's own removal would meet.
    EXPECT_EQ(std::system(("rm -rf '" + t.root + piece + "'").c_str()), 0);
}

namespace
{

// One file in each of the four states. The names carry quotes and commas, a detail has a line
// break, and a name has a non-UTF-8 byte, to test the JSON escaping. The times carry more than two
// decimals, to test the rounding.
BatchAccount sampleAccount()
{
    BatchAccount account;
    account.outputFolder = "/music/out";
    account.wallSeconds = 12.346;
    FileOutcome converted;
    converted.input = "/music/say \"hi\", then.wav";
    converted.state = FileOutcome::State::converted;
    converted.output = "/music/out/NEW_say \"hi\", then.wav";
    converted.trashPath = "/root/.local/share/Trash/files/say \"hi\", then.wav";
    converted.secondsBefore = 10.504;
    converted.secondsAfter = 8.25;
    FileOutcome failed;
    failed.input = "/music/b.mp3";
    failed.state = FileOutcome::State::failed;
    failed.message = "Pre-process error! Conversion failed";
    failed.detail = "b.mp3: Invalid data found when processing input\nsecond line";
    failed.secondsBefore = 3;
    FileOutcome cancelled;
    cancelled.input = "/music/c.wav";
    cancelled.state = FileOutcome::State::cancelled;
    FileOutcome notStarted;
    notStarted.input = "/music/d\xe9.wav"; // Latin-1, not UTF-8
    account.files = {converted, failed, cancelled, notStarted};
    return account;
}

} // namespace

// The JSON is read back with Qt's parser, so the test checks valid JSON and its values, not one
// exact text.
TEST(AccountJson, ParsesBackToTheAccountsFacts)
{
    const BatchAccount account = sampleAccount();
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(accountJson(account)), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(document.isObject());
    const QJsonObject whole = document.object();
    EXPECT_EQ(whole.value("output_folder").toString().toStdString(), "/music/out");
    EXPECT_EQ(whole.value("wall_seconds").toDouble(), 12.35);

    const QJsonObject totals = whole.value("totals").toObject();
    EXPECT_EQ(totals.value("files").toInt(), 4);
    EXPECT_EQ(totals.value("converted").toInt(), 1);
    EXPECT_EQ(totals.value("failed").toInt(), 1);
    EXPECT_EQ(totals.value("cancelled").toInt(), 1);
    EXPECT_EQ(totals.value("not_started").toInt(), 1);
    // Only the converted file has both lengths: 8.25 − 10.504 = −2.254, written as −2.25. The
    // failed file has no after length, so it adds nothing.
    EXPECT_EQ(totals.value("seconds_changed").toDouble(), -2.25);

    const QJsonArray files = whole.value("files").toArray();
    ASSERT_EQ(files.size(), 4);
    const QJsonObject first = files[0].toObject();
    EXPECT_EQ(first.value("input").toString().toStdString(), "/music/say \"hi\", then.wav");
    EXPECT_EQ(first.value("state").toString().toStdString(), "converted");
    EXPECT_EQ(first.value("output").toString().toStdString(),
              "/music/out/NEW_say \"hi\", then.wav");
    EXPECT_EQ(first.value("trash_path").toString().toStdString(),
              "/root/.local/share/Trash/files/say \"hi\", then.wav");
    EXPECT_EQ(first.value("message").toString().toStdString(), "");
    EXPECT_EQ(first.value("detail").toString().toStdString(), "");
    EXPECT_EQ(first.value("seconds_before").toDouble(), 10.5);
    EXPECT_EQ(first.value("seconds_after").toDouble(), 8.25);

    const QJsonObject second = files[1].toObject();
    EXPECT_EQ(second.value("state").toString().toStdString(), "failed");
    EXPECT_EQ(second.value("message").toString().toStdString(),
              "Pre-process error! Conversion failed");
    EXPECT_EQ(second.value("detail").toString().toStdString(),
              "b.mp3: Invalid data found when processing input\nsecond line");
    EXPECT_EQ(second.value("seconds_before").toDouble(), 3);
    // A missing length is written as JSON null, not left out or written as 0.
    EXPECT_TRUE(second.value("seconds_after").isNull());

    EXPECT_EQ(files[2].toObject().value("state").toString().toStdString(), "cancelled");
    const QJsonObject last = files[3].toObject();
    EXPECT_EQ(last.value("state").toString().toStdString(), "not started");
    EXPECT_TRUE(last.value("seconds_before").isNull());
    EXPECT_TRUE(last.value("seconds_after").isNull());
    // Every file has every field, in the same names.
    for (const QJsonValue& file : files)
        EXPECT_EQ(file.toObject().keys().join(QLatin1Char(' ')).toStdString(),
                  "detail input message output seconds_after seconds_before state trash_path");
    // A byte that is not UTF-8 comes out as U+FFFD, the rest of the name as it was.
    EXPECT_EQ(last.value("input").toString().toStdString(), "/music/d\xef\xbf\xbd.wav");
}

TEST(AccountJson, AnEmptyAccountAndLengthsThatAreNotLengths)
{
    // An empty account must still give a full object: an empty files array, zero totals and an
    // empty output folder.
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(accountJson({})));
    ASSERT_TRUE(document.isObject());
    EXPECT_EQ(document.object().value("files").toArray().size(), 0);
    EXPECT_EQ(document.object().value("totals").toObject().value("files").toInt(), 0);
    EXPECT_EQ(document.object().value("output_folder").toString().toStdString(), "");

    BatchAccount account;
    FileOutcome odd;
    odd.state = FileOutcome::State::converted;
    // NaN has no JSON form, and a negative length is no length. Both must come out as null, or the
    // document would not parse or would hold a value that makes no sense.
    odd.secondsBefore = std::nan("");
    odd.secondsAfter = -0.5;
    account.files = {odd};
    const std::string json = accountJson(account);
    document = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    ASSERT_TRUE(document.isObject()) << json;
    const QJsonObject file = document.object().value("files").toArray()[0].toObject();
    EXPECT_TRUE(file.value("seconds_before").isNull()) << json;
    EXPECT_TRUE(file.value("seconds_after").isNull()) << json;
}

// A name may hold any byte but "/" and zero; on a terminal none of them may act as a control.
TEST(TerminalText, ControlCharactersAreShownAsLsShowsThem)
{
    // Controls are shown as ls shows them: ESC as \033, BEL as \a, DEL as \177. A UTF-8 C1 control
    // is escaped byte by byte, as \302\233. In the source, "\xc2\x9b" is split from "2J" because a
    // hex escape would otherwise swallow the '2'. Printable UTF-8 is left alone.
    const std::vector<std::tuple<std::string, bool, std::string>> cases{
        {"plain name é.wav", false, "plain name é.wav"},
        {"\x1b]0;owned\x07.wav", false, "\\033]0;owned\\a.wav"},
        {"\x1b[2J\x1b[H", false, "\\033[2J\\033[H"},
        {"a\rb\tc\bd\x7f", false, "a\\rb\\tc\\bd\\177"},
        {"one\ntwo", false, "one\\ntwo"},
        {"one\ntwo", true, "one\ntwo"},
        {"\xc2\x9b"
         "2J",
         false, "\\302\\2332J"},
        {"\xc2\xa0", false, "\xc2\xa0"}, // a no-break space is no control
    };
    // The second element chooses whether "\n" passes through or is shown as \n.
    for (const auto& [text, keepLineBreaks, shown] : cases)
        EXPECT_EQ(escapedForTerminal(text, keepLineBreaks), shown) << text;
}
