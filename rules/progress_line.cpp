/*
 * Turns the encoder's piped progress text into numbers. A "time=" clock is cut out of a chunk,
 * split into its three parts and read as seconds. A line or a failure text that falls between two
 * reads is recovered by joining it to the previous chunk. batchGaugePosition maps the finished
 * files and the seconds done of the started ones onto a 0..maximum gauge, and gaugePosition is its
 * one-file case.
 */
#include "rules/progress_line.h"

#include "rules/text.h"

#include <array>
#include <cmath>

namespace velmora
{

Clock splitClock(std::string_view text)
{
    Clock clock;
    // Example "00:03:25.47": H is "00", then M is "03" and S is "25.47". With "1:2:3:4", S keeps
    // "3:4", which clockSeconds refuses.
    const auto first = text.find(':');
    const std::string_view rest = first == std::string_view::npos ? text : text.substr(first + 1);
    if (first != std::string_view::npos)
        clock.h = text.substr(0, first);
    const auto second = rest.find(':');
    if (second == std::string_view::npos) {
        clock.s = rest;
    } else {
        clock.m = rest.substr(0, second);
        clock.s = rest.substr(second + 1);
    }
    return clock;
}

std::optional<long double> clockSeconds(const Clock& clock)
{
    const auto h = readDecimal(clock.h);
    const auto m = readDecimal(clock.m);
    const auto s = readDecimal(clock.s);
    // Empty H and M are refused as well, so a clock written without ":" gives nothing rather than
    // its seconds.
    if (!h || !m || !s)
        return std::nullopt;
    const long double seconds = *h * 60 * 60 + *m * 60 + *s;
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

double totalDuration(std::string_view duration)
{
    const auto seconds = clockSeconds(splitClock(duration));
    return seconds ? static_cast<double>(*seconds) : 0.0;
}

std::string failureText(std::string_view previous, std::string_view chunk)
{
    std::string joined;
    joined.reserve(previous.size() + chunk.size());
    joined.append(previous).append(chunk);
    static constexpr std::array<const char*, 3> texts{"No such file", "Assertion failed",
                                                      "Conversion failed"};
    for (const char* text : texts)
        if (joined.find(text) != std::string::npos)
            return text;
    return {};
}

bool isProgressChunk(std::string_view chunk)
{
    return chunk.find("size=") != std::string_view::npos &&
           chunk.find("time=") != std::string_view::npos;
}

std::string lineAcross(std::string_view previous, std::string_view chunk)
{
    const auto end = chunk.find_first_of("\r\n");
    const auto start = previous.find_last_of("\r\n");
    // Nothing is returned when this chunk ends no line, when the previous chunk is empty, or when
    // the previous chunk already ended on a line break. The break that ends the line is kept in
    // the result.
    if (end == std::string_view::npos || previous.empty() || start == previous.size() - 1)
        return {};
    const std::string_view begun =
        start == std::string_view::npos ? previous : previous.substr(start + 1);
    return std::string(begun).append(chunk.substr(0, end + 1));
}

std::string clockTextOf(std::string_view chunk)
{
    const auto time = chunk.find("time=");
    const auto bitrate = chunk.find("bitrate=");
    // Example "time=00:00:01.50 bitrate=": time is 0 and bitrate is 17, so 11 characters from
    // index 5 give "00:00:01.50".
    if (time == std::string_view::npos || bitrate == std::string_view::npos || bitrate < time + 6)
        return {};
    // Stops one character short of "bitrate=": the blank in front of it.
    return std::string(chunk.substr(time + 5, bitrate - time - 6));
}

std::string lastClockTextOf(std::string_view text)
{
    // The test for 0 stops the backward search before time - 1 wraps around. A last record cut
    // before its "bitrate=" falls back to the record before it.
    for (auto time = text.rfind("time="); time != std::string_view::npos;
         time = time == 0 ? std::string_view::npos : text.rfind("time=", time - 1)) {
        const auto bitrate = text.find("bitrate=", time);
        if (bitrate != std::string_view::npos && bitrate >= time + 6)
            return std::string(text.substr(time + 5, bitrate - time - 6));
    }
    return {};
}

int gaugePosition(long double position, double total, int fileindex, int rows, int maximum)
{
    const FilePosition file{position, total};
    return batchGaugePosition(fileindex, std::span(&file, 1), rows, maximum);
}

int batchGaugePosition(int done, std::span<const FilePosition> started, int rows, int maximum)
{
    const long double g = maximum;
    const long double n = rows > 0 ? rows : 1;
    // Example: maximum 100, rows 4, done 1, and 30 s done of 120. Before is 25, own is 25, running
    // is 6.25, and the gauge is 31. A total of zero, a negative total or one that is not finite
    // adds nothing.
    const long double before = done / n * g;
    long double running = 0;
    for (const FilePosition& file : started) {
        long double own = 0;
        if (file.total > 0 && std::isfinite(file.total))
            own = std::nearbyint(file.seconds / static_cast<long double>(file.total) * g);
        running += own / n;
    }
    const long double value = std::nearbyint(running + before);
    // A progress bar ignores values outside its range instead of clamping them.
    if (!(value > 0))
        return 0;
    if (value >= g)
        return maximum;
    return static_cast<int>(value);
}

std::string progressLabel(const Clock& clock)
{
    return "Process " + clock.h + ":" + clock.m + ":" + clock.s + " ......";
}

} // namespace velmora
