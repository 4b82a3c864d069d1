/*
 * Parses the arguments after the program name into a CommandLine, stopping at the first refused
 * argument, --help or --version. It accepts --jobs, and it lets Qt's own options through with
 * their values after checking them against the table that usageText also prints. Everything else
 * is a name. usageText builds the help text and wraps the Qt option list to 78 columns.
 */
#include "app/command_line.h"

#include "rules/job_count.h"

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

constexpr std::string_view jobsOption = "--jobs";

// Qt's documented options for a widget program on Linux. QApplication takes them out of the
// arguments after us, with one dash or two; the X11 ones (-display and after) only on X11, and
// Qt 6 no longer reads -sync, but each stays harmless wherever it is not read.
struct QtOption {
    std::string_view name;
    enum Value {
        none,        // a switch
        next,        // "-name value"
        nextOrJoined // "-name value" or "-name=value"
    } value;
};
// Read both by findQtOption and by usageText, so an option added here is accepted and listed in
// the help alike.
constexpr QtOption qtOptions[] = {
    {"-platform", QtOption::next},
    {"-platformpluginpath", QtOption::next},
    {"-platformtheme", QtOption::next},
    {"-plugin", QtOption::next},
    {"-qwindowgeometry", QtOption::next},
    {"-qwindowicon", QtOption::next},
    {"-qwindowtitle", QtOption::next},
    {"-session", QtOption::next},
    {"-style", QtOption::nextOrJoined},
    {"-stylesheet", QtOption::nextOrJoined},
    {"-qmljsdebugger", QtOption::nextOrJoined},
    {"-reverse", QtOption::none},
    {"-widgetcount", QtOption::none},
    {"-display", QtOption::next},
    {"-geometry", QtOption::next},
    {"-title", QtOption::next},
    {"-icon", QtOption::next},
    {"-name", QtOption::next},
    {"-nograb", QtOption::none},
    {"-dograb", QtOption::none},
    {"-sync", QtOption::none},
};

// Only wraps the argument in double quotes; quotes inside it stay as they are.
std::string quoted(const std::string& arg)
{
    return "\"" + arg + "\"";
}

std::string jobsError(const std::string& what)
{
    return "velmora: " + what +
           "; --jobs takes the number of files to convert at once, a whole number of 1 or more "
           "(for example --jobs 2)";
}

std::string unknownOption(const std::string& arg)
{
    return "velmora: unknown option " + quoted(arg) +
           "; velmora takes --jobs N, --help, --version and Qt's own options (velmora --help "
           "lists them)";
}

// The Qt option that `arg` spells, and whether its value is joined to it by "=".
const QtOption* findQtOption(std::string_view arg, bool& joined)
{
    if (arg.starts_with("--"))
        arg.remove_prefix(1); // Qt reads "--style" as "-style"
    // "--style=fusion" becomes "-style=fusion", is marked joined and is looked up as "-style",
    // which takes a joined value.
    const std::size_t equals = arg.find('=');
    joined = equals != std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    for (const QtOption& option : qtOptions) {
        if (option.name != name)
            continue;
        if (joined && option.value != QtOption::nextOrJoined)
            return nullptr; // Qt reads "-platform=xcb" as nothing at all
        return &option;
    }
    return nullptr;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasNext = i + 1 < args.size();
        // A lone "-" and the empty string are names, since both are shorter than 2.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Answers at once and ignores whatever follows; an earlier bad argument would already have
        // returned its error.
        if (arg == "-h" || arg == "--help") {
            line.answer = usageText();
            return line;
        }
        if (arg == "--version") {
            line.answer = versionText();
            return line;
        }

        std::string value;
        if (arg == jobsOption) {
            if (!hasNext) {
                line.error = jobsError("--jobs is missing its value");
                return line;
            }
            // The next argument is taken as the count even if it starts with "-", and the loop
            // skips it.
            value = args[++i];
        } else if (arg.starts_with(std::string(jobsOption) + "=")) {
            value = arg.substr(jobsOption.size() + 1);
        } else {
            bool joined = false;
            const QtOption* option = findQtOption(arg, joined);
            if (option == nullptr) {
                line.error = unknownOption(arg);
                return line;
            }
            // A joined value is already part of the argument, so only a separate value consumes
            // the next argument.
            if (option->value != QtOption::none && !joined) {
                if (!hasNext) {
                    line.error = "velmora: " + arg +
                                 " is missing its value; Qt reads the argument after it "
                                 "(velmora --help lists the options)";
                    return line;
                }
                ++i; // the value is Qt's, whatever it looks like
            }
            continue;
        }
        // jobCountFromText decides what is a count; when --jobs appears more than once, the last
        // one wins because each assigns line.jobs.
        const std::optional<int> count = jobCountFromText(value);
        if (!count) {
            line.error = jobsError(quoted(value) + " is not a number of files for --jobs");
            return line;
        }
        line.jobs = *count;
    }
    return line;
}

std::string usageText()
{
    std::string text =
        "Usage: velmora [--jobs N] [Qt's options] [FILE|FOLDER...]\n"
        "Takes silence out of audio files and puts it in, a whole batch at a time.\n"
        "Lists the files named as a drop lists them, and the audio files of a folder\n"
        "named as the folder button lists them.\n"
        "\n"
        "  --jobs N, --jobs=N  convert N files at once (1 or more); by default as many as\n"
        "                      the machine has cores\n"
        "  -h, --help          print this text and end\n"
        "  --version           print the version and end\n"
        "  --                  end the options; what follows are files and folders\n"
        "\n"
        "Qt's own options are accepted and passed on to Qt, with one dash or two:\n";
    // The list comes from the table that the parse reads, wrapped to the width of the rest.
    std::string list;
    // Groups the Qt options by how they take a value, in this order, each group followed by its
    // note.
    const struct {
        QtOption::Value value;
        const char* note;
    } kinds[] = {{QtOption::next, " (each followed by its value);"},
                 {QtOption::nextOrJoined, " (the value follows or comes after \"=\");"},
                 {QtOption::none, " (switches)."}};
    for (const auto& kind : kinds) {
        std::string names;
        for (const QtOption& option : qtOptions)
            if (option.value == kind.value)
                names += (names.empty() ? "" : ", ") + std::string(option.name);
        list += (list.empty() ? "" : " ") + names + kind.note;
    }
    // Each row starts with one space and every word adds " word", so rows are indented by two. A
    // word that would take a row past 78 characters starts the next row.
    std::string row = " ";
    for (std::size_t start = 0; start < list.size();) {
        // For the last word find gives npos, and min turns that into the list's end; start then
        // passes the end and the loop stops.
        const std::size_t end = std::min(list.find(' ', start), list.size());
        const std::string word = list.substr(start, end - start);
        if (row.size() + 1 + word.size() > 78) {
            text += row + "\n";
            row = " ";
        }
        row += " " + word;
        start = end + 1;
    }
    return text + row + "\n";
}

std::string versionText()
{
    // VELMORA_VERSION is a string literal supplied by the build, as the #error above requires.
    return std::string("velmora ") + VELMORA_VERSION + "\n";
}

} // namespace velmora
