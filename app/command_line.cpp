#include "app/command_line.h"

#include <climits>
#include <string_view>

namespace velmora
{

namespace
{

constexpr std::string_view jobsOption = "--jobs";

std::string jobsError(const std::string& what)
{
    return "velmora: " + what +
           "; --jobs takes the number of files to convert at once, a whole number of 1 or more "
           "(for example --jobs 2)";
}

// The count's text: decimal digits only, no sign, no blanks.
bool readCount(const std::string& text, int& count)
{
    if (text.empty())
        return false;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            value = INT_MAX; // more files at once than a list holds; the batch caps it anyway
    }
    count = static_cast<int>(value);
    return true;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == jobsOption) {
            if (i + 1 == args.size()) {
                line.error = jobsError("--jobs is missing its value");
                return line;
            }
            value = args[++i];
        } else if (arg.starts_with(std::string(jobsOption) + "=")) {
            value = arg.substr(jobsOption.size() + 1);
        } else {
            continue;
        }
        int count = 0;
        if (!readCount(value, count) || count < 1) {
            line.error = jobsError("\"" + value + "\" is not a number of files for --jobs");
            return line;
        }
        line.jobs = count;
    }
    return line;
}

} // namespace velmora
