/*
 * Pulls the encoder's reason for a failure and its closing statistics out of the text it prints.
 * OutputTail holds only the last `limit` characters of that text, and the three readers below take
 * such a tail. errorLine walks back from the end, passes over noise lines and stops after eight
 * others or at the first that reads as an error, which is therefore the last such line.
 * unfinishedOutputLine walks forward and keeps the last trailer or closing failure.
 * encodedAudioBytes reads the size from the last statistics line.
 */
#include "rules/encoder_error.h"

#include "rules/text.h"

#include <array>
#include <cstring>
#include <vector>

namespace velmora
{

namespace
{

// How many of the output's last lines are searched: enough for the lines that ffmpeg prints
// around a failure, too few to pick up a warning from the start of a long run.
constexpr int linesSearched = 8;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Lines passed over without counting against linesSearched: empty lines, progress records (both
// "size=" and "time="), the "Conversion failed" banner, the statistics line and the key prompt.
bool isNoise(std::string_view line)
{
    return line.empty() || (contains(line, "size=") && contains(line, "time=")) ||
           line.starts_with("Conversion failed") || line.starts_with("video:") ||
           line.starts_with("Press [q]");
}

// The system's error texts as ffmpeg prints them (untranslated), e.g. "Permission denied".
const std::vector<std::string>& systemErrorTexts()
{
    // Built once, on the first call; error numbers for which strerrordesc_np gives no text are
    // skipped.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all;
        for (int error = 1; error < 134; ++error)
            if (const char* text = ::strerrordesc_np(error))
                all.emplace_back(text);
        return all;
    }();
    return texts;
}

bool readsAsError(std::string_view line)
{
    static constexpr std::array<std::string_view, 6> markers{
        "Invalid data found", "Error ", "error ", "Could not", "not supported", "too high"};
    for (const std::string_view marker : markers)
        if (contains(line, marker))
            return true;
    // The ": " in front keeps a system text from matching unless it follows a path or message, as
    // in "x.wav: Permission denied".
    for (const std::string& text : systemErrorTexts())
        if (contains(line, ": " + text))
            return true;
    return false;
}

} // namespace

void OutputTail::add(std::string_view chunk)
{
    text_.append(chunk);
    // Drops from the front, so the first line held may be partial: 4000 characters held plus 200
    // added leaves 4096, the oldest 104 gone.
    if (text_.size() > limit)
        text_.erase(0, text_.size() - limit);
}

std::string errorLine(std::string_view output)
{
    int searched = 0;
    std::size_t end = output.size();
    while (end > 0 && searched < linesSearched) {
        // A "\r\n" pair yields an empty line between them, which is noise and does not count.
        const std::size_t start = output.find_last_of("\r\n", end - 1);
        const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
        const std::string line = trimmed(output.substr(from, end - from));
        end = start == std::string_view::npos ? 0 : start;
        if (isNoise(line))
            continue;
        // Only lines that are not noise count toward the eight searched.
        ++searched;
        if (readsAsError(line))
            return line;
    }
    return {};
}

std::string unfinishedOutputLine(std::string_view output)
{
    std::string found;
    std::size_t from = 0;
    while (from < output.size()) {
        std::size_t end = output.find_first_of("\r\n", from);
        if (end == std::string_view::npos)
            end = output.size();
        const std::string_view line = output.substr(from, end - from);
        // After a progress record on the same line when the encoder wrote one just before.
        for (const std::string_view marker : {"Error writing trailer of ", "Error closing file "}) {
            // The marker may follow a progress record on the same line, so the line is cut at the
            // marker; a later match replaces an earlier one.
            const std::size_t at = line.find(marker);
            if (at != std::string_view::npos)
                found = trimmed(line.substr(at));
        }
        from = end + 1;
    }
    return found;
}

long long encodedAudioBytes(std::string_view output)
{
    const std::size_t line = output.rfind("video:");
    if (line == std::string_view::npos)
        return -1;
    const std::size_t at = output.find(" audio:", line);
    if (at == std::string_view::npos)
        return -1;
    long long kilobytes = 0;
    // 7 is the length of " audio:"; at least one digit must follow it.
    std::size_t digit = at + 7;
    if (digit >= output.size() || output[digit] < '0' || output[digit] > '9')
        return -1;
    for (; digit < output.size() && output[digit] >= '0' && output[digit] <= '9'; ++digit)
        kilobytes = kilobytes * 10 + (output[digit] - '0');
    // The unit must follow the digits directly: "audio:157kB" gives 157 × 1024 = 160768.
    if (output.substr(digit, 2) != "kB")
        return -1;
    return kilobytes * 1024;
}

} // namespace velmora
