#pragma once

// The command line of velmora-cli: the window's batch, from a terminal. Its values are held to
// exactly what the window's fields can hold, so that both build the same commands.

#include "rules/field_texts.h"

#include <string>
#include <vector>

namespace velmora
{

struct CliOptions {
    // The mode, the fields, the output format and the output folder, as the window's controls
    // would hold them. --begin and --end set both pairs of padding fields, since pad-both reads
    // the second pair.
    FieldTexts settings;
    int jobs = 0;              // files converted at once; 0: as many as the machine has cores
    bool recursive = false;    // folders with their sub-folders
    bool skipFailures = false; // --on-failure skip: a failed file does not end the batch
    bool dryRun = false;
    std::string report;              // where the account goes (".csv" or ".json"); "": nowhere
    bool reportJson = false;         // as JSON, by the report's extension; otherwise as CSV
    std::vector<std::string> inputs; // FILE and FOLDER arguments, in order, as given
    // Why the command line cannot be used, ending with the line that points to --help, for
    // standard error; status 2. Ends in a newline.
    std::string error;
    // What --help or --version print on standard output; status 0. Ends in a newline.
    std::string answer;
};

// Reads the arguments after the program's name, in order, until the first that ends the program
// (a refused argument, --help or --version). Options take "--option VALUE" or "--option=VALUE";
// the value after a separate option is taken whatever it looks like ("--threshold -35"). "--"
// ends the options; any argument that does not begin with "-", and "-" itself, is an input. The
// last of a repeated option counts. --output and at least one input are required. Reads nothing
// but the arguments.
CliOptions parseCliOptions(const std::vector<std::string>& args);

// The texts of --help and --version ("velmora-cli <version>"), each ending in a newline.
std::string cliUsageText();
std::string cliVersionText();

// The value of a seconds field as the window's field would hold it: made only of digits and "."
// (the field's key filter), at most `limit` characters (the field's length), and kept as a number
// by the field's leave-field check, whose text it returns (".5" gives "0.5"). "" when the field
// could not hold it.
std::string secondsFieldValue(const std::string& text, std::size_t limit);

// The same for the threshold field (dB): a "-" may come first, at most 6 characters, and the
// value must lie within the thresholds the field takes (-90 to 0).
std::string thresholdFieldValue(const std::string& text);

// The output format for a name such as "mp3", ".MP3" or "Flac": the window's list item ("*.MP3");
// "" for a name that is not one of its fifteen.
std::string formatItem(const std::string& name);

} // namespace velmora
