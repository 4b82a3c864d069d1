/*
 * Turns velmora-cli's arguments into a CliOptions, holding each value to what the window's fields
 * would accept. parseCliOptions walks the arguments in order, looks each option up in optionNames,
 * takes its value from after "=" or from the next argument, and hands it to apply(). apply()
 * checks the value with the same helpers the window's fields use, such as secondsFieldValue,
 * thresholdFieldValue, formatItem and jobCountFromText. A refusal stops the walk at once and
 * becomes a usage error built by usageError and refused, with takes() saying what the option
 * accepts. The final checks for --output and an input run only when every argument was read.
 */
#include "cli/cli_options.h"

#include "analysis/noise_floor.h"
#include "inputs/file_list_logic.h"
#include "rules/field_rules.h"
#include "rules/job_count.h"
#include "rules/number_text.h"
#include "rules/product.h"
#include "rules/silence_threshold.h"
#include "rules/text.h"

#include <algorithm>
#include <optional>
#include <string_view>

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must be defined by the build"
#endif

namespace velmora
{

namespace
{

// The window's field lengths; ed_2option and ed_5option hold as many characters.
constexpr auto durationLimit = static_cast<std::size_t>(minimumDurationField.maxLength);
// durationLimit serves both --min-sound and --keep-silence, so the build fails if those two fields
// ever get different lengths.
static_assert(minimumDurationField.maxLength == keptSilenceField.maxLength);
constexpr auto thresholdLimit = static_cast<std::size_t>(thresholdField.maxLength);
constexpr auto paddingLimit = static_cast<std::size_t>(paddingField.maxLength);

// Names are matched exactly and case-sensitively, and modeList prints them in this order.
const struct {
    std::string_view name;
    Mode mode;
} modeNames[] = {
    {"trim-begin", Mode::trimBegin}, {"trim-end", Mode::trimEnd},   {"trim-both", Mode::trimBoth},
    {"trim-all", Mode::trimAll},     {"pad-begin", Mode::padBegin}, {"pad-end", Mode::padEnd},
    {"pad-both", Mode::padBoth},
};

// Help and version need no stored value; parseCliOptions answers them before apply() is called.
enum class Option {
    mode,
    minSound,
    keepSilence,
    threshold,
    begin,
    end,
    output,
    format,
    recursive,
    jobs,
    onFailure,
    dryRun,
    report,
    help,
    version,
};

// Lookup compares the whole name, so abbreviations like "--thr" are unknown options. takesValue
// decides whether "=" is allowed and whether the next argument is consumed.
const struct OptionName {
    std::string_view name;
    Option option;
    bool takesValue;
} optionNames[] = {
    {"--mode", Option::mode, true},
    {"--min-sound", Option::minSound, true},
    {"--keep-silence", Option::keepSilence, true},
    {"--threshold", Option::threshold, true},
    {"--begin", Option::begin, true},
    {"--end", Option::end, true},
    {"--output", Option::output, true},
    {"--format", Option::format, true},
    {"--recursive", Option::recursive, false},
    {"--jobs", Option::jobs, true},
    {"--on-failure", Option::onFailure, true},
    {"--dry-run", Option::dryRun, false},
    {"--report", Option::report, true},
    {"-h", Option::help, false},
    {"--help", Option::help, false},
    {"--version", Option::version, false},
};

// The text is wrapped as is; quotes inside it are not escaped.
std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// "wav, mp3, ... or au": the window's format list, as names to type.
std::string formatNames()
{
    // Each list item carries a "*." prefix, which substr(2) strips. The joining puts ", " between
    // items and " or " before the last, so items a, b, c give "a, b or c", and a single item
    // stands alone.
    const std::vector<std::string> items = splitExtList(product::AudioExtList);
    std::string names;
    for (std::size_t i = 0; i < items.size(); ++i) {
        names += i == 0 ? "" : i + 1 == items.size() ? " or " : ", ";
        names += asciiLower(items[i].substr(2)); // without "*."
    }
    return names;
}

std::string modeList()
{
    // Unlike formatNames, this joins every name with ", " and has no "or".
    std::string names;
    for (const auto& m : modeNames)
        names += (names.empty() ? "" : ", ") + std::string(m.name);
    return names;
}

// What each option takes, for the messages that refuse a value.
std::string takes(Option option)
{
    // Builds the shared wording for the seconds options from an example and that field's length
    // limit.
    const auto seconds = [](const char* example, std::size_t limit) {
        return std::string("seconds such as ") + example +
               ", written with digits and a \".\", at most " + std::to_string(limit) +
               " characters";
    };
    // Options without a value (recursive, dry-run, help, version) fall to default and get "".
    // takes() is only used for options that take a value.
    switch (option) {
    case Option::mode:
        return "one of the modes " + modeList();
    case Option::minSound:
        return seconds("0.05", durationLimit);
    case Option::keepSilence:
        return seconds("0.5", durationLimit);
    case Option::begin:
    case Option::end:
        return seconds("1.5", paddingLimit);
    case Option::threshold:
        return "auto, or decibels from -90 to 0 such as -35, written with digits, a \".\" "
               "and an optional leading \"-\", at most " +
               std::to_string(thresholdLimit) + " characters";
    case Option::output:
        return "the folder that takes the outputs";
    case Option::format:
        return "one of the formats " + formatNames();
    case Option::jobs:
        return "the number of files to convert at once, a whole number of 1 or more";
    case Option::onFailure:
        return "stop or skip";
    case Option::report:
        return "a file whose name ends in .csv or .json";
    default:
        return {};
    }
}

// Ends in a newline, as CliOptions::error requires.
std::string usageError(const std::string& what)
{
    return "velmora-cli: " + what + "\nTry 'velmora-cli --help' for more information.\n";
}

// For example, "--jobs=0" gives "\"0\" is not a value for --jobs; --jobs takes the number of files
// to convert at once…", followed by the --help line.
std::string refused(std::string_view name, Option option, const std::string& value)
{
    return usageError(quoted(value) + " is not a value for " + std::string(name) + "; " +
                      std::string(name) + " takes " + takes(option));
}

// Takes the value into the options; false when the option cannot hold it.
bool apply(Option option, const std::string& value, CliOptions& options)
{
    FieldTexts& s = options.settings;
    switch (option) {
    case Option::mode: {
        // An exact match on the name; "Trim-All" is refused.
        const auto* found = std::find_if(std::begin(modeNames), std::end(modeNames),
                                         [&](const auto& m) { return m.name == value; });
        if (found == std::end(modeNames))
            return false;
        s.mode = found->mode;
        return true;
    }
    case Option::minSound:
    case Option::keepSilence:
    case Option::begin:
    case Option::end: {
        // --begin and --end are checked against the padding field's length. The other two use the
        // duration field's length.
        const bool padding = option == Option::begin || option == Option::end;
        const std::string field = secondsFieldValue(value, padding ? paddingLimit : durationLimit);
        if (field.empty())
            return false;
        if (option == Option::minSound)
            s.minimumSound = field;
        else if (option == Option::keepSilence)
            s.keptSilence = field;
        else if (option == Option::begin)
            s.padBegin = s.padBothBegin = field;
        else
            s.padEnd = s.padBothEnd = field;
        return true;
    }
    case Option::threshold:
        // The field is written even when the text is refused. The walk stops on that refusal, so
        // the emptied field is never used.
        s.threshold = thresholdFieldValue(value);
        return !s.threshold.empty();
    case Option::output:
        // An empty value, as in "--output=", is refused. If an earlier --output was accepted, the
        // empty value has already overwritten it.
        s.outputFolder = value;
        return !value.empty();
    case Option::format: {
        const std::string item = formatItem(value);
        if (item.empty())
            return false;
        // convertFormat is set only here; without --format each file keeps its own format.
        s.convertFormat = true;
        s.format = item;
        return true;
    }
    case Option::jobs: {
        // jobCountFromText gives no value for text it refuses, and that becomes the refusal.
        const std::optional<int> count = jobCountFromText(value);
        if (!count)
            return false;
        options.jobs = *count;
        return true;
    }
    case Option::onFailure:
        if (value != "stop" && value != "skip")
            return false;
        options.skipFailures = value == "skip";
        return true;
    case Option::report: {
        // The extension is compared in lower case, so "Account.JSON" is accepted and written as
        // JSON. Any other extension, or none, is refused.
        const std::string extension = asciiLower(extensionOf(value));
        if (extension != ".csv" && extension != ".json")
            return false;
        options.report = value;
        options.reportJson = extension == ".json";
        return true;
    }
    case Option::recursive:
        options.recursive = true;
        return true;
    case Option::dryRun:
        options.dryRun = true;
        return true;
    case Option::help:
    case Option::version:
        return true;
    }
    return false;
}

} // namespace

// Only digits and "." pass, so "-1", "1e3" and " 2" are refused before the field's own check. The
// limit counts characters as typed, so "0.050" fills a 5-character field exactly.
std::string secondsFieldValue(const std::string& text, std::size_t limit)
{
    const bool typeable = std::all_of(text.begin(), text.end(),
                                      [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    if (!typeable || text.size() > limit)
        return {};
    // A valid number is never empty, so the empty fallback marks a text the check refused.
    return leaveFieldText(text, "");
}

std::string thresholdFieldValue(const std::string& text)
{
    // The automatic keyword is returned unchanged, with no range check.
    if (text == automaticThreshold)
        return text;
    // The field's key filter lets a "-" in only as its first character.
    const std::size_t digitsFrom = text.starts_with('-') ? 1 : 0;
    const bool typeable =
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digitsFrom), text.end(),
                    [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    // The length includes the leading "-", so "-35.5" counts as 5 characters.
    if (!typeable || text.size() > thresholdLimit)
        return {};
    // The same empty fallback marks a refusal, now also for a number outside lowestThreshold to
    // highestThreshold.
    return leaveDecibelFieldText(text, lowestThreshold, highestThreshold, "");
}

std::string formatItem(const std::string& name)
{
    // "mp3" becomes ".mp3" and then "*.MP3"; ".Flac" becomes "*.FLAC". The result must equal one
    // of the list's items exactly.
    const std::string item = "*" + asciiUpper(name.starts_with('.') ? name : "." + name);
    for (const std::string& listed : splitExtList(product::AudioExtList))
        if (listed == item)
            return item;
    return {};
}

CliOptions parseCliOptions(const std::vector<std::string>& args)
{
    CliOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", any argument not starting with "-", and everything after "--" are kept as
        // inputs, in order.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "=" is looked for only in long options. "-h=x" keeps its whole text as the name and is
        // reported as unknown. Only the first "=" splits, so the value may contain more of them.
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const auto* known = std::find_if(std::begin(optionNames), std::end(optionNames),
                                         [&](const OptionName& o) { return o.name == name; });
        if (known == std::end(optionNames)) {
            options.error = usageError("unknown option " + quoted(name));
            return options;
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!known->takesValue) {
                options.error = usageError(name + " takes no value (" + quoted(arg) + ")");
                return options;
            }
            value = arg.substr(equals + 1);
        } else if (known->takesValue) {
            // A value-taking option as the last argument has nothing to consume.
            if (i + 1 == args.size()) {
                options.error = usageError(name + " is missing its value; " + name + " takes " +
                                           takes(known->option));
                return options;
            }
            // The next argument is taken whatever it looks like, which is how "--threshold -35"
            // works.
            value = args[++i];
        }
        // Help and version are answered where they are met, so "--bogus --help" reports the
        // unknown option while "--help --bogus" prints the usage. The answer also skips the
        // --output and input checks.
        if (known->option == Option::help) {
            options.answer = cliUsageText();
            return options;
        }
        if (known->option == Option::version) {
            options.answer = cliVersionText();
            return options;
        }
        if (!apply(known->option, value, options)) {
            options.error = refused(name, known->option, value);
            return options;
        }
    }
    // --output is reported before a missing input, and these checks run only when the walk was not
    // ended early.
    if (options.settings.outputFolder.empty())
        options.error = usageError("--output is missing; it names the folder that takes the "
                                   "outputs (--output DIR)");
    else if (options.inputs.empty())
        options.error = usageError("no FILE or FOLDER to convert; name at least one after the "
                                   "options");
    return options;
}

std::string cliUsageText()
{
    // This text is written out by hand. The format list, the character limits and the threshold
    // range here do not follow the tables or field limits, so they must be edited alongside them.
    return "Usage: velmora-cli [options] --output DIR FILE|FOLDER...\n"
           "Takes silence out of audio files or puts it in, a whole batch at a time, as the\n"
           "Velmora window does. Every FILE, and the audio files of every FOLDER, are\n"
           "converted into DIR, in the order given.\n"
           "\n"
           "Mode and its settings:\n"
           "  --mode MODE         trim-begin, trim-end, trim-both (both ends), trim-all\n"
           "                      (beginning, middle and end), pad-begin, pad-end or\n"
           "                      pad-both (both ends); default trim-all\n"
           "  --min-sound SEC     minimum non-silence duration (default 0.01)\n"
           "  --keep-silence SEC  maximum silence left (default 0.00)\n"
           "  --threshold DB|auto silence threshold, -90 to 0 (default -40); auto: a\n"
           "                      level 8 dB above each file's own noise floor\n"
           "  --begin SEC         silence added at the beginning (default 1.000)\n"
           "  --end SEC           silence added at the end (default 1.000)\n"
           "\n"
           "Output:\n"
           "  --output DIR        the folder that takes the outputs (required)\n"
           "  --format EXT        convert to wav, mp3, wma, aac, ac3, flac, m4a, mka, mp2,\n"
           "                      ogg, ra, aif, aiff, aifc or au (default: keep each\n"
           "                      file's format)\n"
           "  --recursive         take folders with their sub-folders; the outputs keep\n"
           "                      the structure\n"
           "\n"
           "Batch:\n"
           "  --jobs N            convert N files at once (1 or more); by default as many\n"
           "                      as the machine has cores\n"
           "  --on-failure stop|skip\n"
           "                      stop: a file that fails ends the batch (default);\n"
           "                      skip: the batch goes on with the next file\n"
           "  --dry-run           write nothing: print each file's output path and the\n"
           "                      length it will have\n"
           "  --report FILE       write the batch's account to FILE, as CSV or as JSON\n"
           "                      by its extension (.csv, .json)\n"
           "  -h, --help          print this text and end\n"
           "  --version           print the version and end\n"
           "  --                  end the options: what follows are FILEs and FOLDERs\n"
           "\n"
           "Seconds are written with digits and a \".\", as in the window's fields: at most\n"
           "5 characters for --min-sound and --keep-silence, 7 for --begin and --end; the\n"
           "threshold may begin with \"-\" and has at most 6. Every option that takes a\n"
           "value may also be written --option=VALUE; of a repeated option the last counts.\n"
           "\n"
           "Exit status: 0 every file converted; 1 a file failed; 2 a usage error;\n"
           "128+N ended by signal N (SIGINT, SIGTERM, SIGHUP), leaving nothing behind.\n";
}

std::string cliVersionText()
{
    // VELMORA_VERSION is defined by the build, which the #error above enforces.
    return std::string("velmora-cli ") + VELMORA_VERSION + "\n";
}

} // namespace velmora
